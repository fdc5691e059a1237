// @vitest-environment jsdom
// First launch: the welcome step is on the page from the start; the later steps join it after
// the frame that draws the welcome step, and are there at once when the reader moves on sooner.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushSync, mount, tick, unmount } from "svelte";
import { get } from "svelte/store";
import { setTransport } from "../src/commands/transport";
import { allThemes } from "../src/stores/app";
import Onboarding from "../src/onboarding/Onboarding.svelte";
import { installFakeHost } from "./fake-transport";

let frames: FrameRequestCallback[] = [];
let view: ReturnType<typeof mount> | null = null;

// Runs the callbacks waiting for the next frame, then lets promises and effects settle.
async function frame(): Promise<void> {
  const due = frames;
  frames = [];
  for (const cb of due) cb(0);
  for (let i = 0; i < 3; i++) await tick();
  flushSync();
}

const themeCards = () => document.querySelectorAll(".onboarding .theme-card").length;
const currentHeading = () =>
  document.querySelector(".onboarding .step.current h1, .onboarding .step.current h2")?.textContent;

beforeEach(() => {
  frames = [];
  vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => frames.push(cb));
  installFakeHost({});
  view = mount(Onboarding, { target: document.body });
  flushSync();
});
afterEach(() => {
  if (view) unmount(view);
  view = null;
  document.body.innerHTML = "";
  vi.unstubAllGlobals();
  setTransport(null);
});

describe("onboarding steps", () => {
  it("shows the welcome step alone in its first frame, then adds the later steps unseen", async () => {
    expect(currentHeading()).toBe("Quiren");
    expect(document.querySelectorAll(".onboarding .step")).toHaveLength(1);
    await frame(); // the frame that draws the welcome step
    expect(themeCards()).toBe(0);
    await frame();
    expect(themeCards()).toBe(get(allThemes).length);
    expect(themeCards()).toBeGreaterThan(0);
    const steps = [...document.querySelectorAll(".onboarding .step")];
    expect(steps.map((s) => s.classList.contains("current"))).toEqual([true, false, false]);
    expect(currentHeading()).toBe("Quiren");
  });

  it("has the look step ready when Get Started comes before any frame", async () => {
    const start = [...document.querySelectorAll("button")].find((b) =>
      b.textContent?.includes("Get Started"),
    )!;
    start.click();
    flushSync();
    expect(currentHeading()).toBe("Choose your look");
    expect(themeCards()).toBe(get(allThemes).length);
    // The frames that follow change nothing more.
    await frame();
    await frame();
    expect(currentHeading()).toBe("Choose your look");
    expect(document.querySelectorAll(".onboarding .step")).toHaveLength(3);
  });
});
