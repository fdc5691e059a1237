// The screenplay's shown elements and its "Scenes" / "Characters" context.
import type { FountainElement } from "../commands/types";
import type { SidebarItem } from "../stores/app";

export const CHARACTERS_HEADER_ID = "_characters_header";

export interface ScreenplayLine {
  cls: string; // element class
  text: string;
  anchor: string | null; // id to scroll to from the context panel
}

const TEXT_CLASSES: Record<string, string> = {
  SceneHeading: "scene-heading",
  Action: "action",
  Dialogue: "dialogue",
  Parenthetical: "parenthetical",
  Transition: "transition",
  Note: "note",
};

// Line breaks inside an element collapse to spaces; unknown element types leave no trace.
// Scene headings carry "scene-{n}" and each character's first cue "char-{name}", so the
// context items can scroll to them.
export function screenplayLines(elements: readonly FountainElement[]): ScreenplayLine[] {
  const lines: ScreenplayLine[] = [];
  const seen = new Set<string>();
  let scene = 0;
  for (const el of elements as readonly {
    type: string;
    content?: { text?: string; name?: string };
  }[]) {
    if (el.type === "PageBreak") {
      lines.push({ cls: "page-break", text: "", anchor: null });
    } else if (el.type === "Character") {
      const name = el.content?.name ?? "";
      const anchor = seen.has(name) ? null : `char-${name}`;
      seen.add(name);
      lines.push({ cls: "character", text: flatten(name), anchor });
    } else if (el.type in TEXT_CLASSES) {
      const anchor = el.type === "SceneHeading" ? `scene-${scene++}` : null;
      lines.push({ cls: TEXT_CLASSES[el.type]!, text: flatten(el.content?.text ?? ""), anchor });
    }
  }
  return lines;
}

function flatten(text: string): string {
  return text.replace(/\r?\n/g, " ");
}

export function screenplayItems(elements: readonly FountainElement[]): SidebarItem[] {
  const items: SidebarItem[] = [];
  let scene = 0;
  const counts = new Map<string, number>();
  for (const el of elements) {
    if (el.type === "SceneHeading") items.push({ id: `scene-${scene++}`, label: el.content.text });
    else if (el.type === "Character")
      counts.set(el.content.name, (counts.get(el.content.name) ?? 0) + 1);
  }
  if (counts.size > 0) {
    items.push({ id: CHARACTERS_HEADER_ID, label: "Characters", level: 0, badge: "" });
    for (const [name, n] of counts)
      items.push({ id: `char-${name}`, label: name, level: 1, badge: String(n) });
  }
  return items;
}

// The title page's lines after the title and author, in map order.
export function titlePageExtras(
  titlePage: Record<string, string>,
): { key: string; value: string }[] {
  return Object.entries(titlePage)
    .filter(([k]) => k !== "Title" && k !== "Author")
    .map(([key, value]) => ({ key, value }));
}
