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

// Top-level elements grouped by the page they start on, for the page view.
export function pagesOf(
  elements: readonly ScreenplayElement[],
): { page: number; elements: ScreenplayElement[] }[] {
  const pages: { page: number; elements: ScreenplayElement[] }[] = [];
  for (const el of elements) {
    if (el.type === "PageBreak") continue;
    const last = pages[pages.length - 1];
    if (last && last.page === el.page) last.elements.push(el);
    else pages.push({ page: el.page, elements: [el] });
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
