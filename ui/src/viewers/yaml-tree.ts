// One YAML document as a flat list of tree lines, like the JSON tree, so only the lines near the
// viewport become elements. Aliases stay aliases: a line that points at its anchor's line, never
// a copy of what the anchor holds, so a document built to expand exponentially stays small.
import { isAlias, isMap, isScalar, isSeq, parseDocument, type Document, type Node } from "yaml";

export type YamlLine =
  | {
      kind: "open";
      id: string;
      key: string | null;
      depth: number;
      array: boolean;
      count: number;
      expanded: boolean;
      anchor: string | null;
      tag: string | null;
    }
  | {
      kind: "leaf";
      key: string | null;
      depth: number;
      text: string;
      type: "string" | "number" | "boolean" | "null" | "other";
      anchor: string | null;
      tag: string | null;
    }
  | { kind: "alias"; key: string | null; depth: number; name: string; target: string | null };

export interface YamlTree {
  lines: YamlLine[];
  // The id ("open" lines) or line number of each anchor's node, for the alias links.
  anchors: Map<string, number>;
  error: string | null;
}

function keyText(key: unknown): string {
  if (isScalar(key)) return String(key.value);
  if (key === null || key === undefined) return "";
  return String((key as { toString(): string }).toString());
}

function scalarType(value: unknown): "string" | "number" | "boolean" | "null" | "other" {
  if (value === null || value === undefined) return "null";
  if (typeof value === "string") return "string";
  if (typeof value === "number" || typeof value === "bigint") return "number";
  if (typeof value === "boolean") return "boolean";
  return "other";
}

// Aliases are never resolved: the parse keeps them as references to their anchors.
export function parseYamlDocument(text: string): Document.Parsed {
  return parseDocument(text, { uniqueKeys: false, prettyErrors: false });
}

// Blocks are open down to depth 2 unless the user chose otherwise (by the block's id, its
// offset in the text, which stays the same whatever is open); `openAll` opens every block.
export function buildYamlTree(
  doc: Document.Parsed,
  choices: ReadonlyMap<string, boolean>,
  openAll = false,
): YamlTree {
  const lines: YamlLine[] = [];
  const anchors = new Map<string, number>();
  const error = doc.errors.length > 0 ? doc.errors[0]!.message : null;
  // Anchors may be redefined: an alias refers to the latest definition before it, so it is
  // resolved as the walk meets it.
  const walk = (node: Node | null, key: string | null, depth: number) => {
    if (isAlias(node)) {
      const target = anchors.get(node.source);
      lines.push({
        kind: "alias",
        key,
        depth,
        name: node.source,
        target: target === undefined ? null : String(target),
      });
      return;
    }
    const anchor = (node as { anchor?: string } | null)?.anchor ?? null;
    const tag = (node as { tag?: string } | null)?.tag ?? null;
    if (anchor) anchors.set(anchor, lines.length);
    if (isMap(node) || isSeq(node)) {
      const id = String(node.range?.[0] ?? lines.length);
      const array = isSeq(node);
      const items = node.items as unknown[];
      const expanded = openAll || (choices.get(id) ?? depth < 2);
      lines.push({
        kind: "open",
        id,
        key,
        depth,
        array,
        count: items.length,
        expanded,
        anchor,
        tag,
      });
      if (!expanded) {
        // Anchors inside a closed block still take their place for the links: they point at
        // the block until it is opened.
        collectAnchors(node, lines.length - 1, anchors);
        return;
      }
      items.forEach((item, i) => {
        if (array) walk(item as Node, String(i), depth + 1);
        else {
          const pair = item as { key: unknown; value: Node | null };
          walk(pair.value, keyText(pair.key), depth + 1);
        }
      });
      return;
    }
    const value = isScalar(node) ? node.value : null;
    const shown = isScalar(node) ? (node.source ?? String(node.value)) : "null";
    lines.push({
      kind: "leaf",
      key,
      depth,
      text: typeof value === "string" ? JSON.stringify(value) : String(shown),
      type: scalarType(value),
      anchor,
      tag,
    });
  };
  walk(doc.contents as Node | null, null, 0);
  return { lines, anchors, error };
}

function collectAnchors(node: Node, line: number, anchors: Map<string, number>) {
  const visit = (n: unknown) => {
    if (!n || isAlias(n)) return;
    const anchor = (n as { anchor?: string }).anchor;
    if (anchor) anchors.set(anchor, line);
    if (isMap(n)) for (const p of n.items) visit(p.value);
    else if (isSeq(n)) for (const i of n.items) visit(i);
  };
  if (isMap(node)) for (const p of node.items) visit(p.value);
  else if (isSeq(node)) for (const i of node.items) visit(i);
}

// The choices that open every block around the node an anchor names, found by walking the
// document with every block open.
export function choicesToReveal(
  doc: Document.Parsed,
  anchor: string,
  choices: ReadonlyMap<string, boolean>,
): Map<string, boolean> {
  const full = buildYamlTree(doc, choices, true);
  const at = full.anchors.get(anchor);
  const next = new Map(choices);
  if (at === undefined) return next;
  // The open lines above the anchor whose depth steps down to it are its enclosing blocks.
  let depth = full.lines[at]!.depth;
  for (let i = at - 1; i >= 0 && depth > 0; i--) {
    const l = full.lines[i]!;
    if (l.kind === "open" && l.depth < depth) {
      next.set(l.id, true);
      depth = l.depth;
    }
  }
  return next;
}
