// Geometry of the reading rail: where items sit on the track, the handle, the fraction a press
// or drag maps to, and the magnifier that pushes labels apart around the pointer.

export const INFLUENCE_RADIUS = 70;
export const MAX_PUSH = 30;
export const MIN_HANDLE = 16;
export const DEFAULT_TRACK = 400;

export function itemY(index: number, count: number, track: number): number {
  if (count <= 1) return track / 2;
  return (index / (count - 1)) * track;
}

export interface Handle {
  top: number;
  height: number;
}

export function handleGeometry(
  scrollFraction: number,
  viewportFraction: number,
  track: number,
): Handle {
  const height = Math.max(MIN_HANDLE, viewportFraction * track);
  return { height, top: scrollFraction * (track - height) };
}

const clamp01 = (v: number) => (Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : 0);

// A press at y puts the handle's centre there.
export function jumpFraction(y: number, handleHeight: number, track: number): number {
  if (track <= handleHeight) return 0;
  return clamp01((y - handleHeight / 2) / (track - handleHeight));
}

// A drag keeps the point where the handle was grabbed under the pointer.
export function dragFraction(
  y: number,
  grabOffset: number,
  handleHeight: number,
  track: number,
): number {
  if (track <= handleHeight) return 0;
  return clamp01((y - grabOffset) / (track - handleHeight));
}

export interface ItemEffect {
  push: number;
  labelOpacity: number;
  bubbleScale: number;
  tickOpacity: number;
  tickScale: number;
}

export function inactiveEffect(passed: boolean): ItemEffect {
  return {
    push: 0,
    labelOpacity: 0,
    bubbleScale: 0.85,
    tickOpacity: passed ? 0.5 : 0.2,
    tickScale: 1,
  };
}

// `focus` is P: the handle's centre while dragging, otherwise the pointer.
export function magnify(
  y: number,
  focus: number,
  passed: boolean,
  showLabels: boolean,
): ItemEffect {
  const d = y - focus;
  const distance = Math.abs(d);
  const g = Math.max(0, 1 - distance / INFLUENCE_RADIUS);
  const size =
    distance < INFLUENCE_RADIUS
      ? Math.sin(((distance / INFLUENCE_RADIUS) * Math.PI) / 2) * MAX_PUSH
      : MAX_PUSH;
  return {
    push: d < 0 ? -size : size,
    labelOpacity: showLabels ? g : 0,
    bubbleScale: 0.85 + 0.35 * g,
    tickOpacity: Math.max(passed ? 0.5 : 0.2, g),
    tickScale: 1 + 0.4 * g,
  };
}

// The magnifier's focus point, or null while it is inactive.
export function magnifierFocus(
  hovered: boolean,
  dragging: boolean,
  pointer: number | null,
  handle: Handle,
): number | null {
  if (dragging) return handle.top + handle.height / 2;
  if (hovered && pointer !== null) return pointer;
  return null;
}

export function isPassed(index: number, activeIndex: number): boolean {
  return activeIndex >= 0 && index <= activeIndex;
}

export const BUBBLE_VISIBLE_OPACITY = 0.05;
