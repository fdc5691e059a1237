// The cover gradient of a document, derived from its path alone, so the same document wears
// the same cover in the tree, the library and the context panel.
export function pathGradient(path: string): string {
  let h = 0;
  for (let i = 0; i < path.length; i++) h = (Math.imul(31, h) + path.charCodeAt(i)) | 0;
  const hue1 = ((h % 360) + 360) % 360;
  const hue2 = (hue1 + 30) % 360;
  const angle = ((h >> 8) % 180) + 90;
  return `linear-gradient(${angle}deg, hsl(${hue1}, 40%, 35%) 0%, hsl(${hue2}, 35%, 25%) 100%)`;
}
