// The full screenplay model (parse_screenplay) as the view shows it: the outline of sections and
// scenes, the merged character list, anchors for the context panel, and the page grouping.
import type {
  Screenplay,
  ScreenplayCue,
  ScreenplayElement,
  ScreenplayRun,
  ScreenplayTitleEntry,
} from "../commands/types";
import type { SidebarItem } from "../stores/app";
import { CHARACTERS_HEADER_ID } from "./screenplay";

export const runsText = (runs: readonly ScreenplayRun[], withNotes = false): string =>
  runs
    .filter((r) => withNotes || !r.note)
    .map((r) => r.text)
    .join("");

// "MARTA (V.O.) (CONT'D)": the name, then each extension in its parentheses.
export function cueLabel(cue: ScreenplayCue): string {
  return [cue.name, ...cue.extensions.map((x) => `(${x})`)].join(" ");
}

// Characters are one person whatever the extensions, "^" or capitals (the back end already
// takes extensions and "^" off the name).
export const characterKey = (name: string): string => name.toLocaleUpperCase();

export function sceneLabel(el: Extract<ScreenplayElement, { type: "SceneHeading" }>): string {
  const text = runsText(el.text);
  return el.scene_number ? `${el.scene_number}. ${text}` : text;
}

// Anchor ids for the body, in document order: "section-{i}" and "synopsis-{i}" by their index
// among the top-level elements, "scene-{n}" by the heading's index among the headings, and
// "char-{name}" on each character's first cue.
export function screenplayAnchors(elements: readonly ScreenplayElement[]): Map<object, string> {
  const anchors = new Map<object, string>();
  const seen = new Set<string>();
  let scene = 0;
  const visit = (el: ScreenplayElement, index: number) => {
    if (el.type === "SceneHeading") anchors.set(el, `scene-${scene++}`);
    else if (el.type === "Section") anchors.set(el, `section-${index}`);
    else if (el.type === "Synopsis") anchors.set(el, `synopsis-${index}`);
    else if (el.type === "Character") {
      const key = characterKey(el.name);
      if (!seen.has(key)) anchors.set(el, `char-${key}`);
      seen.add(key);
    } else if (el.type === "DualDialogue") {
      for (const side of [el.left, el.right]) for (const inner of side) visit(inner, index);
    }
  };
  elements.forEach(visit);
  return anchors;
}

// The context panel: sections as groups with their scenes (and synopses) under them, each scene
// with its number and page; then "Characters", one entry per person with their speech count.
export function screenplayOutline(play: Screenplay): SidebarItem[] {
  const items: SidebarItem[] = [];
  let depth = 0; // level of the items under the latest section
  let scene = 0;
  play.elements.forEach((el, i) => {
    if (el.type === "Section") {
      const level = Math.max(0, el.level - 1);
      items.push({ id: `section-${i}`, label: runsText(el.text), level, badge: "" });
      depth = level + 1;
    } else if (el.type === "Synopsis") {
      items.push({ id: `synopsis-${i}`, label: `= ${runsText(el.text)}`, level: depth, badge: "" });
    } else if (el.type === "SceneHeading") {
      items.push({
        id: `scene-${scene++}`,
        label: sceneLabel(el),
        level: depth,
        badge: `p. ${el.page}`,
      });
    }
  });
  const characters = mergedCharacters(play);
  if (characters.length > 0) {
    items.push({ id: CHARACTERS_HEADER_ID, label: "Characters", level: 0, badge: "" });
    for (const c of characters)
      items.push({
        id: `char-${characterKey(c.name)}`,
        label: c.name,
        level: 1,
        badge: String(c.speeches),
      });
  }
  return items;
}

// The back end's character list, folded once more by capitals for safety.
export function mergedCharacters(
  play: Screenplay,
): { name: string; speeches: number; lines: number }[] {
  const merged = new Map<string, { name: string; speeches: number; lines: number }>();
  for (const c of play.characters) {
    const key = characterKey(c.name);
    const have = merged.get(key);
    if (have) {
      have.speeches += c.speeches;
      have.lines += c.lines;
    } else merged.set(key, { ...c });
  }
  return [...merged.values()];
}

// The footer summary with the typeset page count.
export const screenplaySummary = (play: Screenplay): string =>
  `${play.scene_count} scenes · ${play.page_count}pp`;

// Text as a typeset page sets it: the spaces typed between two words (two after a full stop,
// say) as one, which is how the back end counts a page's lines; a line's indentation stays. A
// line breaks only between words there, so a hyphen or dash inside a word ("--", "well-lit")
// is joined to what follows it, where a browser would otherwise break.
export const typesetText = (text: string): string =>
  text.replace(/(?<=\S)[ \t]{2,}(?=\S)/g, " ").replace(/([-\u2010-\u2015])(?=\S)/g, "$1\u2060");

// What the page view draws: the script's elements, and the marks of a speech broken over a
// page end, "(MORE)" under its last line on one page and the cue again at the head of the next.
export type PageElement = ScreenplayElement | { type: "More"; page: number };

// The cue repeated where a speech goes on, marked as continued unless the writer already did.
export function continuedCue(cue: ScreenplayCue, page: number): ScreenplayCue {
  const marked = cue.extensions.some((x) => /^CONT[’']D$/i.test(x));
  return { ...cue, extensions: marked ? cue.extensions : [...cue.extensions, "CONT'D"], page };
}

// The script page by page for the page view. Elements go on the page they start on; dialogue
// the back end broke over a page end goes on each page with its share of the text, and a speech
// that runs on gets "(MORE)" at the foot of its page and its cue again, continued, at the head of
// the next.
export function pagesOf(
  elements: readonly ScreenplayElement[],
): { page: number; elements: PageElement[] }[] {
  const pages: { page: number; elements: PageElement[] }[] = [];
  const put = (page: number, el: PageElement) => {
    const last = pages[pages.length - 1];
    if (last && last.page === page) last.elements.push(el);
    else pages.push({ page, elements: [el] });
  };
  let cue: ScreenplayCue | null = null; // the speaker while their speech lasts
  let at = 0; // the page of the speech's latest piece
  for (const el of elements) {
    if (el.type === "PageBreak") {
      cue = null;
      continue;
    }
    if (el.type === "Character") {
      cue = el;
      at = el.page;
      put(el.page, el);
      continue;
    }
    if (!cue || (el.type !== "Dialogue" && el.type !== "Parenthetical")) {
      cue = null;
      put(el.page, el);
      continue;
    }
    const shares = el.parts?.length
      ? el.parts.map((part) => ({ ...el, text: part.text, page: part.page, parts: undefined }))
      : [el];
    for (const share of shares) {
      if (share.page > at) {
        put(at, { type: "More", page: at });
        put(share.page, continuedCue(cue, share.page));
      }
      put(share.page, share);
      at = share.page;
    }
  }
  return pages;
}

// The title page split as it is typeset: title, credit, author(s) and source centred; the rest
// (draft date, contact, anything else) in the lower corner.
const CENTRED_KEYS = ["title", "credit", "author", "authors", "source"];
export function titlePageParts(entries: readonly ScreenplayTitleEntry[]): {
  title: ScreenplayRun[][];
  centred: ScreenplayRun[][];
  corner: ScreenplayRun[][];
} {
  const title: ScreenplayRun[][] = [];
  const centred: ScreenplayRun[][] = [];
  const corner: ScreenplayRun[][] = [];
  for (const e of entries) {
    const key = e.key.toLowerCase();
    if (key === "title") title.push(...e.lines);
    else if (CENTRED_KEYS.includes(key)) centred.push(...e.lines);
    else corner.push(...e.lines);
  }
  return { title, centred, corner };
}

export function hasNotes(elements: readonly ScreenplayElement[]): boolean {
  return elements.some((el) =>
    el.type === "DualDialogue"
      ? hasNotes(el.left) || hasNotes(el.right)
      : "text" in el && (el.type === "Note" || el.text.some((r) => r.note)),
  );
}
