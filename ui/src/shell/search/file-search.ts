// File search over the workspace tree. Names that hold the text come first, in tree order;
// then fuzzy matches over the name, then over the path inside the workspace, best first, so
// "night bus" finds "night-bus.fountain" and a folder's name finds the files inside it.
import fuzzysort, { type Prepared } from "fuzzysort";
import type { TreeNode } from "../../commands/types";

export const MAX_RESULTS = 8;

export interface SearchCandidate {
  name: string;
  path: string;
  format_id: string | null;
  // The folders from the workspace folder down, "/"-separated ("" for a file given alone).
  folder?: string;
}

// Every file node, depth first, in the order the tree lists them.
export function searchCandidates(nodes: readonly TreeNode[]): SearchCandidate[] {
  const out: SearchCandidate[] = [];
  const walk = (list: readonly TreeNode[], folder: string) => {
    for (const node of list) {
      if (node.is_dir) walk(node.children ?? [], folder ? `${folder}/${node.name}` : node.name);
      else out.push({ name: node.name, path: node.path, format_id: node.format_id, folder });
    }
  };
  walk(nodes, "");
  return out;
}

export interface RankedResult extends SearchCandidate {
  folder: string;
  nameMarks: number[]; // indexes of the matched characters in the name
  folderMarks: number[]; // … and in the folder
}

function range(from: number, length: number): number[] {
  return Array.from({ length }, (_, i) => from + i);
}

interface Target {
  candidate: SearchCandidate;
  name: Prepared;
  relative: Prepared;
}

// fuzzysort's prepared targets, kept with the candidate list they were made for.
const prepared = new WeakMap<readonly SearchCandidate[], Target[]>();

function targetsOf(candidates: readonly SearchCandidate[]): Target[] {
  let targets = prepared.get(candidates);
  if (!targets) {
    targets = candidates.map((candidate) => ({
      candidate,
      name: fuzzysort.prepare(candidate.name),
      relative: fuzzysort.prepare(
        candidate.folder ? `${candidate.folder}/${candidate.name}` : candidate.name,
      ),
    }));
    prepared.set(candidates, targets);
  }
  return targets;
}

// The search bar's results: names holding the text (tree order), then fuzzy name matches,
// then matches in the path, at most `max`.
export function rankedResults(
  candidates: readonly SearchCandidate[],
  text: string,
  max = MAX_RESULTS,
): RankedResult[] {
  const needle = text.trim().toLowerCase();
  if (!needle) return [];
  const out: RankedResult[] = [];
  const taken = new Set<SearchCandidate>();
  for (const c of candidates) {
    if (out.length === max) return out;
    const at = c.name.toLowerCase().indexOf(needle);
    if (at < 0) continue;
    taken.add(c);
    out.push({
      ...c,
      folder: c.folder ?? "",
      nameMarks: range(at, needle.length),
      folderMarks: [],
    });
  }
  const found = fuzzysort.go(
    needle,
    targetsOf(candidates).filter((t) => !taken.has(t.candidate)),
    { keys: ["name", "relative"], threshold: 0, limit: 0 },
  );
  const ranked = [...found].sort((a, b) => {
    const aName = a[0]!.score > 0 ? 1 : 0;
    const bName = b[0]!.score > 0 ? 1 : 0;
    return bName - aName || b.score - a.score;
  });
  for (const r of ranked) {
    if (out.length === max) break;
    const c = r.obj.candidate;
    const folder = c.folder ?? "";
    let nameMarks: number[] = [];
    const folderMarks: number[] = [];
    if (r[0]!.score > 0) {
      nameMarks = [...r[0]!.indexes];
    } else {
      // Indexes into "folder/name": split them between the two parts.
      const cut = folder ? folder.length + 1 : 0;
      for (const i of r[1]!.indexes) {
        if (i >= cut) nameMarks.push(i - cut);
        else if (i < folder.length) folderMarks.push(i);
      }
    }
    out.push({ ...c, folder, nameMarks, folderMarks });
  }
  return out;
}

// Text cut into runs of marked and unmarked characters, for drawing the matches.
export function markedRuns(
  text: string,
  marks: readonly number[],
): { text: string; mark: boolean }[] {
  const set = new Set(marks);
  const runs: { text: string; mark: boolean }[] = [];
  for (let i = 0; i < text.length; i++) {
    const mark = set.has(i);
    const last = runs[runs.length - 1];
    if (last && last.mark === mark) last.text += text[i];
    else runs.push({ text: text[i]!, mark });
  }
  return runs;
}

// Names that hold the text, case folded, in tree order (the first tier of rankedResults).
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
