import { describe, expect, it } from "vitest";
import {
  activeAfterBandChange,
  activeAfterScroll,
  bandCandidate,
} from "../src/viewers/active-heading";

const ids = ["intro", "setup", "usage", "faq"];
const middle = { offset: 500, visible: 400, total: 3000 };

describe("active heading", () => {
  it("takes the first heading in document order among those in the band", () => {
    expect(bandCandidate(ids, new Set(["faq", "setup"]))).toBe("setup");
    expect(bandCandidate(ids, new Set())).toBeNull();
  });

  it.each([
    [
      "at the very top the first heading wins",
      { offset: 10, visible: 400, total: 3000 },
      "usage",
      "faq",
      "intro",
    ],
    [
      "at the very bottom the last heading wins",
      { offset: 2590.2, visible: 400, total: 3000 },
      "setup",
      "intro",
      "faq",
    ],
    ["in between the band's candidate wins", middle, "usage", "intro", "usage"],
    ["in between with no candidate nothing changes", middle, null, "intro", undefined],
    ["in between an unchanged candidate changes nothing", middle, "usage", "usage", undefined],
    [
      "just below the top slack counts as between",
      { offset: 11, visible: 400, total: 3000 },
      "setup",
      "intro",
      "setup",
    ],
  ])("on scroll: %s", (_, metrics, candidate, current, expected) => {
    expect(activeAfterScroll(ids, metrics, candidate, current)).toBe(expected);
  });

  it("a document that fits the sheet is at its top: the first heading", () => {
    expect(activeAfterScroll(ids, { offset: 0, visible: 800, total: 800 }, "faq", null)).toBe(
      "intro",
    );
  });

  it("tracks nothing without headings", () => {
    expect(activeAfterScroll([], middle, null, null)).toBeUndefined();
  });

  it("lets a band change decide only away from both edges", () => {
    expect(activeAfterBandChange("usage", middle)).toBe("usage");
    expect(
      activeAfterBandChange("usage", { offset: 0, visible: 400, total: 3000 }),
    ).toBeUndefined();
    expect(
      activeAfterBandChange("usage", { offset: 2600, visible: 400, total: 3000 }),
    ).toBeUndefined();
    expect(activeAfterBandChange(null, middle)).toBeUndefined();
  });
});
