// The JSON tree as a flat list of lines, so that only the lines on screen become elements.
import type { SidebarItem } from "../stores/app";

export type JsonValue =
  null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

export type JsonLine =
  | {
      kind: "open";
      path: string;
      key: string | null;
      depth: number;
      array: boolean;
      count: number;
      expanded: boolean;
    }
  | { kind: "close"; depth: number; array: boolean }
  | { kind: "leaf"; key: string | null; depth: number; value: null | boolean | number | string };

export const ROOT_PATH = "$";

// A block's path: "$" for the root, then ".name" for plain member names, "[3]" for array
// elements and ["…"] (JSON-quoted) for other member names, so paths never collide.
export function childPath(parent: string, key: string | number): string {
  if (typeof key === "number") return `${parent}[${key}]`;
  return /^[A-Za-z_$][A-Za-z0-9_$]*$/.test(key)
    ? `${parent}.${key}`
    : `${parent}[${JSON.stringify(key)}]`;
}

// Open state of one block: a choice the user made wins, otherwise every block is open in
// expand-all mode and only the top two levels are open without it.
export function isOpen(
  path: string,
  depth: number,
  expandAll: boolean,
  choices: ReadonlyMap<string, boolean>,
): boolean {
  const chosen = choices.get(path);
  if (chosen !== undefined) return chosen;
  return expandAll || depth < 2;
}

export function flattenJson(
  root: JsonValue,
  expandAll: boolean,
  choices: ReadonlyMap<string, boolean>,
): JsonLine[] {
  const lines: JsonLine[] = [];
  // Paths are built only for blocks: leaves never need one, and a large document has far
  // more leaves than blocks.
  const walk = (value: JsonValue, key: string | null, path: string, depth: number) => {
    const array = Array.isArray(value);
    const keys = array ? null : Object.keys(value as object);
    const count = array ? (value as JsonValue[]).length : keys!.length;
    const expanded = isOpen(path, depth, expandAll, choices);
    lines.push({ kind: "open", path, key, depth, array, count, expanded });
    if (!expanded) return;
    const child = depth + 1;
    if (array) {
      const items = value as JsonValue[];
      for (let i = 0; i < items.length; i++) {
        const v = items[i]!;
        if (v !== null && typeof v === "object") walk(v, String(i), childPath(path, i), child);
        else lines.push({ kind: "leaf", key: String(i), depth: child, value: v });
      }
    } else {
      const obj = value as { [key: string]: JsonValue };
      for (const k of keys!) {
        const v = obj[k]!;
        if (v !== null && typeof v === "object") walk(v, k, childPath(path, k), child);
        else lines.push({ kind: "leaf", key: k, depth: child, value: v });
      }
    }
    lines.push({ kind: "close", depth, array });
  };
  if (root !== null && typeof root === "object") walk(root, null, ROOT_PATH, 0);
  else lines.push({ kind: "leaf", key: null, depth: 0, value: root });
  return lines;
}

export function countLabel(array: boolean, count: number): string {
  return `${count} ${array ? "items" : "keys"}`;
}

export function valueBadge(value: JsonValue): string {
  if (value === null) return "null";
  if (Array.isArray(value)) return `[${value.length}]`;
  if (typeof value === "object") return `{${Object.keys(value).length}}`;
  return typeof value;
}

// The "Keys" context: the root's members (or indices); nothing for a scalar root.
export function keyItems(root: JsonValue): SidebarItem[] {
  if (root === null || typeof root !== "object") return [];
  if (Array.isArray(root))
    return root.map((v, i) => ({ id: String(i), label: String(i), badge: valueBadge(v) }));
  return Object.keys(root).map((k) => ({ id: k, label: k, badge: valueBadge(root[k]!) }));
}

// Expand-all mode survives a reopen through the sidecar's collapsed keys: an empty list means
// "expand all", the root path alone means the user chose "Collapse All".
export function expandAllFromKeys(collapsedKeys: readonly string[] | null | undefined): boolean {
  return !collapsedKeys || collapsedKeys.length === 0;
}

export function keysForMode(expandAll: boolean): string[] {
  return expandAll ? [] : [ROOT_PATH];
}

// The line that starts the block at `path`, for scrolling a chosen key into view.
export function lineIndexOfPath(lines: readonly JsonLine[], path: string): number {
  return lines.findIndex((l) => l.kind === "open" && l.path === path);
}
