// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { flushSync, mount, tick, unmount } from "svelte";
import { get } from "svelte/store";
import type { Screenplay, ScreenplayElement, ScreenplayRun } from "../src/commands/types";
import { sidebarContext } from "../src/stores/app";
import { currentSummary, summaryOverride } from "../src/stores/document";
import FountainView from "../src/viewers/FountainView.svelte";
import {
  cueLabel,
  pagesOf,
  type PageElement,
  screenplayOutline,
  titlePageParts,
  typesetText,
} from "../src/viewers/screenplay-model";
import { installFakeHost } from "./fake-transport";

const t = (text: string, style: Partial<ScreenplayRun> = {}): ScreenplayRun[] => [
  { text, ...style },
];
const cue = (name: string, page = 1, extensions: string[] = [], dual = false) =>
  ({ type: "Character", name, extensions, dual, forced: false, page }) as const;
const say = (text: string, page = 1): ScreenplayElement => ({
  type: "Dialogue",
  text: t(text),
  forced: false,
  page,
});

// A small script with one of everything the view treats specially.
const PLAY: Screenplay = {
  title_page: [
    {
      key: "Title",
      lines: [t("BRICK & STEEL", { bold: true, underline: true }), t("FULL RETIRED")],
    },
    { key: "Author", lines: [t("Stu")] },
    { key: "Contact", lines: [t("1588 Mission Dr."), t("Solvang")] },
  ],
  elements: [
    { type: "Section", text: t("ACT I"), level: 1, forced: false, page: 1 },
    { type: "Synopsis", text: t("Meet the players."), forced: false, page: 1 },
    {
      type: "SceneHeading",
      text: t("EXT. PATIO - DAY"),
      scene_number: "1",
      forced: false,
      page: 1,
    },
    {
      type: "Action",
      text: [
        { text: "A " },
        { text: "gorgeous", italic: true },
        { text: " day." },
        { text: "fix this", note: true },
      ],
      forced: false,
      page: 1,
    },
    cue("MARTA", 1, ["V.O."]),
    say("Beer's ready!"),
    {
      type: "DualDialogue",
      left: [cue("STEEL", 1, [], true), say("Screw retirement.")],
      right: [cue("MARTA", 1, [], true), say("Screw it.")],
      page: 1,
    },
    { type: "Section", text: t("Later"), level: 2, forced: false, page: 2 },
    {
      type: "SceneHeading",
      text: t("INT. GARAGE - DAY"),
      scene_number: null,
      forced: false,
      page: 2,
    },
    { type: "Centered", text: t("THE END"), forced: true, page: 2 },
    { type: "Lyric", text: t("la la la"), forced: true, page: 2 },
    { type: "Note", text: t("A note of its own", { note: true }), forced: false, page: 2 },
  ],
  scene_count: 2,
  page_count: 2,
  characters: [
    { name: "MARTA", speeches: 2, lines: 2 },
    { name: "STEEL", speeches: 1, lines: 1 },
  ],
};

const FALLBACK = {
  title_page: { Title: "Brick" },
  elements: [
    { type: "SceneHeading" as const, content: { text: "EXT. PATIO - DAY", scene_number: null } },
    { type: "Action" as const, content: { text: "> THE END <" } },
  ],
  scene_count: 1,
  page_estimate: 1,
};

describe("screenplay model", () => {
  it("outlines sections as groups, with each scene's number and page, then one entry per character", () => {
    expect(screenplayOutline(PLAY)).toEqual([
      { id: "section-0", label: "ACT I", level: 0, badge: "" },
      { id: "synopsis-1", label: "= Meet the players.", level: 1, badge: "" },
      { id: "scene-0", label: "1. EXT. PATIO - DAY", level: 1, badge: "p. 1" },
      { id: "section-7", label: "Later", level: 1, badge: "" },
      { id: "scene-1", label: "INT. GARAGE - DAY", level: 2, badge: "p. 2" },
      { id: "_characters_header", label: "Characters", level: 0, badge: "" },
      { id: "char-MARTA", label: "MARTA", level: 1, badge: "2" },
      { id: "char-STEEL", label: "STEEL", level: 1, badge: "1" },
    ]);
  });

  it("lists scenes at the top level when there are no sections, and no characters header without cues", () => {
    const play: Screenplay = {
      ...PLAY,
      elements: [PLAY.elements[2]!],
      characters: [],
    };
    expect(screenplayOutline(play)).toEqual([
      { id: "scene-0", label: "1. EXT. PATIO - DAY", level: 0, badge: "p. 1" },
    ]);
  });

  it("writes cues with their extensions and splits the title page as typeset", () => {
    expect(cueLabel(cue("MARTA", 1, ["V.O.", "CONT'D"]))).toBe("MARTA (V.O.) (CONT'D)");
    const parts = titlePageParts(PLAY.title_page);
    expect(parts.title).toHaveLength(2);
    expect(parts.centred.map((l) => l[0]!.text)).toEqual(["Stu"]);
    expect(parts.corner.map((l) => l[0]!.text)).toEqual(["1588 Mission Dr.", "Solvang"]);
  });

  it.each([
    ["Stop.  Go.", "Stop. Go."],
    ["a \t b   c", "a b c"],
    ["   indented  line", "   indented line"],
    ["end.  \nnext", "end.  \nnext"],
    ["one two", "one two"],
    ["well-lit -- dark", "well-\u2060lit -\u2060- dark"],
    ["--something", "-\u2060-\u2060something"],
  ])("sets the spaces between words as one on a page: %j", (text, set) => {
    expect(typesetText(text)).toBe(set);
  });

  it("groups elements by their page", () => {
    expect(pagesOf(PLAY.elements).map((p) => [p.page, p.elements.length])).toEqual([
      [1, 7],
      [2, 5],
    ]);
  });
});

describe("a speech broken over a page end", () => {
  const paren = (text: string, page: number): ScreenplayElement => ({
    type: "Parenthetical",
    text: t(text),
    forced: false,
    page,
  });
  const action = (text: string, page: number): ScreenplayElement => ({
    type: "Action",
    text: t(text),
    forced: false,
    page,
  });
  const broken: ScreenplayElement = {
    type: "Dialogue",
    text: t("One. Two."),
    forced: false,
    page: 1,
    parts: [
      { page: 1, text: t("One.") },
      { page: 2, text: t("Two.") },
    ],
  };
  // Each page as its elements, "Character: BOB (CONT'D)", "Dialogue: text", "More".
  const shown = (el: PageElement) =>
    el.type === "More"
      ? "More"
      : el.type === "Character"
        ? `Character: ${cueLabel(el)}`
        : `${el.type}: ${"text" in el ? el.text.map((r) => r.text).join("") : ""}`;
  const cases: { what: string; elements: ScreenplayElement[]; pages: string[][] }[] = [
    {
      what: "inside a line of dialogue",
      elements: [cue("BOB", 1, ["V.O."]), broken, action("After.", 2)],
      pages: [
        ["Character: BOB (V.O.)", "Dialogue: One.", "More"],
        ["Character: BOB (V.O.) (CONT'D)", "Dialogue: Two.", "Action: After."],
      ],
    },
    {
      what: "between its elements",
      elements: [cue("BOB"), paren("(low)", 1), say("One."), paren("(louder)", 2), say("Two.", 2)],
      pages: [
        ["Character: BOB", "Parenthetical: (low)", "Dialogue: One.", "More"],
        ["Character: BOB (CONT'D)", "Parenthetical: (louder)", "Dialogue: Two."],
      ],
    },
    {
      what: "by a cue the writer already marked",
      elements: [cue("BOB", 1, ["CONT'D"]), say("One."), say("Two.", 2)],
      pages: [
        ["Character: BOB (CONT'D)", "Dialogue: One.", "More"],
        ["Character: BOB (CONT'D)", "Dialogue: Two."],
      ],
    },
    {
      what: "never when the speech moved whole or ended on its page",
      elements: [action("Before.", 1), cue("BOB", 2), say("One.", 2), action("After.", 3)],
      pages: [["Action: Before."], ["Character: BOB", "Dialogue: One."], ["Action: After."]],
    },
  ];
  it.each(cases)(
    "is marked with (MORE) and the cue again, continued: $what",
    ({ elements, pages }) => {
      expect(pagesOf(elements).map((p) => p.elements.map(shown))).toEqual(pages);
      expect(pagesOf(elements).map((p) => p.page)).toEqual(pages.map((_, i) => i + 1));
    },
  );
});

describe("screenplay view", () => {
  let view: ReturnType<typeof mount> | null = null;
  const show = async (reply: () => unknown) => {
    const host = installFakeHost({ parse_screenplay: reply });
    view = mount(FountainView, {
      target: document.body,
      props: { content: FALLBACK, filePath: "/films/brick.fountain" },
    });
    for (let i = 0; i < 5; i++) await tick();
    await new Promise((r) => setTimeout(r, 0));
    flushSync();
    return host;
  };
  const body = () => document.querySelector(".screenplay-body")!;

  beforeEach(() => summaryOverride.set(null));
  afterEach(() => {
    if (view) unmount(view);
    view = null;
    document.body.innerHTML = "";
  });

  it("draws the full model: styled runs, centred and lyric lines, extensions, dual dialogue side by side", async () => {
    const host = await show(() => PLAY);
    expect(host.callsTo("parse_screenplay")).toEqual([{ path: "/films/brick.fountain" }]);

    expect(body().querySelector(".run-italic")?.textContent).toBe("gorgeous");
    expect(body().querySelector(".centered")?.textContent).toBe("THE END");
    expect(body().querySelector(".lyric")?.textContent).toBe("la la la");
    const marta = body().querySelector(".character")!;
    expect(marta.textContent?.replace(/\s+/g, " ").trim()).toBe("MARTA(V.O.)");
    expect(marta.querySelector(".extension")?.textContent).toBe("(V.O.)");

    const sides = body().querySelectorAll(".dual-dialogue > .dual-side");
    expect(sides).toHaveLength(2);
    expect(sides[0]!.querySelector(".character")?.textContent?.trim()).toBe("STEEL");
    expect(sides[1]!.querySelector(".dialogue")?.textContent).toBe("Screw it.");

    // Sections and synopses are in the outline, not in the script.
    expect(body().textContent).not.toContain("ACT I");
    expect(body().textContent).not.toContain("Meet the players.");
    expect(body().querySelector('[data-anchor="section-0"]')).not.toBeNull();
    expect(get(sidebarContext)?.items.map((i) => i.id)).toContain("section-7");

    expect(document.querySelector(".title-page-title")?.textContent).toBe(
      "BRICK & STEELFULL RETIRED",
    );
    expect(document.querySelector(".title-page-title .run-bold.run-underline")?.textContent).toBe(
      "BRICK & STEEL",
    );
    expect(get(currentSummary)).toBe("2 scenes · 2pp");
  });

  it("shows notes in the margin and hides them with the Notes toggle", async () => {
    await show(() => PLAY);
    const notes = () =>
      [...body().querySelectorAll(".margin-note, .note")].map((n) => n.textContent);
    expect(notes()).toEqual(["fix this", "A note of its own"]);
    const toggle = [
      ...document.querySelectorAll<HTMLButtonElement>(".screenplay-tools button"),
    ].find((b) => b.textContent === "Notes")!;
    expect(toggle.getAttribute("aria-pressed")).toBe("true");
    toggle.click();
    flushSync();
    expect(notes()).toEqual([]);
    expect(body().querySelector(".action")?.textContent).toBe("A gorgeous day.");
    expect(toggle.getAttribute("aria-pressed")).toBe("false");
  });

  it("lays the script out as numbered pages in the page view", async () => {
    await show(() => PLAY);
    const pages = document.querySelector<HTMLButtonElement>(
      '.screenplay-tools button[aria-pressed="false"]',
    )!;
    expect(pages.textContent).toBe("Pages");
    pages.click();
    flushSync();
    const sheets = [...document.querySelectorAll(".script-page")];
    expect(sheets.map((s) => s.getAttribute("aria-label"))).toEqual([
      "Title page",
      "Page 1",
      "Page 2",
    ]);
    expect(sheets[2]!.querySelector(".page-number")?.textContent).toBe("2.");
    expect(sheets[1]!.querySelector(".page-number")).toBeNull();
    expect(sheets[2]!.querySelector(".scene-heading")?.textContent).toContain("INT. GARAGE - DAY");
  });

  it("draws a broken speech with (MORE) and the cue continued in the page view, whole in the script", async () => {
    const play: Screenplay = {
      ...PLAY,
      elements: [
        { type: "Action", text: t("Quiet.  A knock."), forced: false, page: 1 },
        cue("BOB", 1, ["V.O."]),
        {
          type: "Dialogue",
          text: t("First half. Second half."),
          forced: false,
          page: 1,
          parts: [
            { page: 1, text: t("First half.") },
            { page: 2, text: t("Second half.") },
          ],
        },
      ],
      page_count: 2,
    };
    await show(() => play);
    expect([...body().querySelectorAll(".dialogue")].map((d) => d.textContent)).toEqual([
      "First half. Second half.",
    ]);
    expect(body().textContent).not.toContain("(MORE)");
    // The script keeps the spaces as typed; a page sets them as one.
    expect(body().querySelector(".action")?.textContent).toBe("Quiet.  A knock.");

    document
      .querySelector<HTMLButtonElement>('.screenplay-tools button[aria-pressed="false"]')!
      .click();
    flushSync();
    const sheets = [...document.querySelectorAll(".script-page:not(.title-sheet)")];
    const lines = (sheet: Element) =>
      [...sheet.querySelectorAll(".screenplay-body > p")].map((p) =>
        p.textContent!.replace(/\s+/g, " ").trim(),
      );
    expect(sheets.map(lines)).toEqual([
      ["Quiet. A knock.", "BOB(V.O.)", "First half.", "(MORE)"],
      ["BOB(V.O.)(CONT'D)", "Second half."],
    ]);
    expect(sheets[0]!.querySelector(".action")?.textContent).toBe("Quiet. A knock.");
    // Only the first cue is the character's anchor for the context panel.
    expect(document.querySelectorAll('[data-anchor="char-BOB"]')).toHaveLength(1);
  });

  it("puts the notes of a dual-dialogue pair beside the pair, naming each speaker, never inside a column", async () => {
    const note = (text: string, dialogue: string): ScreenplayElement => ({
      type: "Dialogue",
      text: [{ text: dialogue }, { text, note: true }],
      forced: false,
      page: 1,
    });
    const play: Screenplay = {
      ...PLAY,
      elements: [
        {
          type: "DualDialogue",
          left: [cue("STEEL", 1, [], true), note("louder?", "Go.")],
          right: [cue("BRICK", 1, ["O.S."], true), note("cut", "Stay.")],
          page: 1,
        },
      ],
    };
    await show(() => play);
    const notes = [...body().querySelectorAll(".margin-note")];
    expect(
      notes.map((n) => [n.querySelector(".note-speaker")?.textContent, n.textContent]),
    ).toEqual([
      ["STEEL", "STEELlouder?"],
      ["BRICK (O.S.)", "BRICK (O.S.)cut"],
    ]);
    expect(body().querySelector(".dual-side .margin-note")).toBeNull();
    expect([...body().querySelectorAll(".dual-side .dialogue")].map((d) => d.textContent)).toEqual([
      "Go.",
      "Stay.",
    ]);
    // The Notes toggle takes them away with the others.
    [...document.querySelectorAll<HTMLButtonElement>(".screenplay-tools button")]
      .find((b) => b.textContent === "Notes")!
      .click();
    flushSync();
    expect(body().querySelectorAll(".margin-note")).toHaveLength(0);
  });

  it("falls back to open_file's reading when the full model cannot be had, and clears its summary when it goes", async () => {
    await show(() => {
      throw "encoding error: bad";
    });
    expect(body().querySelector(".action")?.textContent).toBe("> THE END <");
    expect(get(summaryOverride)).toBeNull();
    expect(get(sidebarContext)?.items.map((i) => i.id)).toEqual(["scene-0"]);

    unmount(view!);
    view = null;
    await show(() => PLAY);
    expect(get(summaryOverride)).toBe("2 scenes · 2pp");
    unmount(view!);
    view = null;
    expect(get(summaryOverride)).toBeNull();
  });
});
