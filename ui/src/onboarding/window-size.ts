// Growing or shrinking the window smoothly to a target size, then centring it.
import { shell } from "../commands/transport";

export function easeInOutCubic(t: number): number {
  return t < 0.5 ? 4 * t * t * t : 1 - Math.pow(-2 * t + 2, 3) / 2;
}

export interface Frames {
  now(): number;
  next(callback: () => void): void;
}

const browserFrames: Frames = {
  now: () => performance.now(),
  next: (cb) => void requestAnimationFrame(() => cb()),
};

// Failures of the window service are ignored: the window simply keeps its size.
export async function animateWindowSize(
  width: number,
  height: number,
  duration = 450,
  frames: Frames = browserFrames,
): Promise<void> {
  const ops = shell();
  if (!ops) return;
  try {
    // The shell already answers in logical pixels.
    const inner = await ops.innerSize();
    const startW = inner.width;
    const startH = inner.height;
    if (Math.abs(startW - width) <= 5 && Math.abs(startH - height) <= 5) return;
    const began = frames.now();
    await new Promise<void>((resolve) => {
      const step = () => {
        const t = duration > 0 ? Math.min((frames.now() - began) / duration, 1) : 1;
        const e = easeInOutCubic(t);
        void ops
          .setSize(
            Math.round(startW + (width - startW) * e),
            Math.round(startH + (height - startH) * e),
          )
          .catch(() => {});
        if (t >= 1) resolve();
        else frames.next(step);
      };
      frames.next(step);
    });
    await ops.center();
  } catch {
    // The window service is gone; nothing to animate.
  }
}
