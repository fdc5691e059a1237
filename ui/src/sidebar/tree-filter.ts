// Narrowing the tree to the files whose names contain the search text.
import type { TreeNode } from "../commands/types";

// Files match by name, case-insensitively; a folder stays (with only its kept children) when
// something below it matched. Folder names themselves never match.
export function filterTree(nodes: TreeNode[], text: string): TreeNode[] {
  const needle = text.toLowerCase();
  if (!needle) return nodes;
  const keep = (list: TreeNode[]): TreeNode[] => {
    const out: TreeNode[] = [];
    for (const node of list) {
      if (node.is_dir) {
        const children = keep(node.children ?? []);
        if (children.length) out.push({ ...node, children });
      } else if (node.name.toLowerCase().includes(needle)) {
        out.push(node);
      }
    }
    return out;
  };
  return keep(nodes);
}

export function subfolders(node: TreeNode): TreeNode[] {
  return (node.children ?? []).filter((c) => c.is_dir);
}

export function files(node: TreeNode): TreeNode[] {
  return (node.children ?? []).filter((c) => !c.is_dir);
}
