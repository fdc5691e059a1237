// File search over the workspace tree: names (not paths) matched case-insensitively, tree order.
import type { TreeNode } from "../../commands/types";

export const MAX_RESULTS = 8;

export interface SearchCandidate {
  name: string;
  path: string;
  format_id: string | null;
}

// Every file node, depth first, in the order the tree lists them.
export function searchCandidates(nodes: readonly TreeNode[]): SearchCandidate[] {
  const out: SearchCandidate[] = [];
  const walk = (list: readonly TreeNode[]) => {
    for (const node of list) {
      if (node.is_dir) walk(node.children ?? []);
      else out.push({ name: node.name, path: node.path, format_id: node.format_id });
    }
  };
  walk(nodes);
  return out;
}

export function searchResults(
  candidates: readonly SearchCandidate[],
  text: string,
): SearchCandidate[] {
  const needle = text.trim().toLowerCase();
  if (!needle) return [];
  const out: SearchCandidate[] = [];
  for (const c of candidates) {
    if (c.name.toLowerCase().includes(needle)) {
      out.push(c);
      if (out.length === MAX_RESULTS) break;
    }
  }
  return out;
}

// Down and Up move the selection without leaving the list.
export function moveSelection(index: number, step: 1 | -1, count: number): number {
  if (count === 0) return 0;
  return Math.min(count - 1, Math.max(0, index + step));
}
