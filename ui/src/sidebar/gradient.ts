// The cover gradient of a document, derived from its path alone, so the same document wears
// the same cover in the tree, the library and the context panel.
export interface PathGradient {
  angle: number;
  hue1: number;
  hue2: number;
}

export function pathGradientParts(path: string): PathGradient {
  let h = 0;
  for (let i = 0; i < path.length; i++) h = (Math.imul(31, h) + path.charCodeAt(i)) | 0;
  const hue1 = ((h % 360) + 360) % 360;
  return { hue1, hue2: (hue1 + 30) % 360, angle: ((h >> 8) % 180) + 90 };
}

export function pathGradient(path: string): string {
  const { angle, hue1, hue2 } = pathGradientParts(path);
  return `linear-gradient(${angle}deg, hsl(${hue1}, 40%, 35%) 0%, hsl(${hue2}, 35%, 25%) 100%)`;
}
