import { afterEach, describe, expect, it, vi } from "vitest";
import { get } from "svelte/store";
import { setTransport, type Transport } from "../src/commands/transport";
import { contentSearch, searchContent, stopContentSearch } from "../src/stores/content-search";
import type { WorkspaceMatch } from "../src/commands/types";

const match = (path: string, line: number): WorkspaceMatch => ({
  path: `/w/${path}`,
  relative_path: path,
  line,
  text: "x",
  start: 0,
  end: 1,
});

// A host whose searches stream their matches as events and answer when told to.
function streamingHost() {
  let emit: ((payload: unknown) => void) | null = null;
  const pending: { args: Record<string, unknown>; finish: (value: unknown) => void }[] = [];
  const transport: Transport = {
    kind: "web",
    invoke(name, args) {
      if (name !== "search_workspace") return Promise.reject(new Error(name));
      return new Promise((resolve) => pending.push({ args: args!, finish: resolve }));
    },
    async listen(event, callback) {
      if (event === "search_matches") emit = callback;
      return () => (emit = null);
    },
    shell: {} as Transport["shell"],
  };
  setTransport(transport);
  return { pending, emit: (p: unknown) => emit?.(p) };
}

afterEach(() => {
  stopContentSearch();
  setTransport(null);
  vi.useRealTimers();
});

const result = (query: string, matches: WorkspaceMatch[]) => ({
  query,
  matches,
  files_searched: 2,
  skipped_large: [],
  skipped_invalid: [],
  skipped_unreadable: [],
  truncated: false,
  cancelled: false,
  size_limit: 1,
  limit: 50,
});

describe("full-text search", () => {
  it("shows streamed lines at once, then the complete reply; ignores a superseded search", async () => {
    vi.useFakeTimers();
    const host = streamingHost();
    searchContent("keeper");
    await vi.advanceTimersByTimeAsync(200);
    expect(host.pending).toHaveLength(1);
    const first = host.pending[0]!;
    expect(first.args).toMatchObject({ query: "keeper", limit: 50 });
    host.emit({ id: first.args.id, query: "keeper", matches: [match("b.md", 4)] });
    expect(get(contentSearch).matches.map((m) => m.relative_path)).toEqual(["b.md"]);
    expect(get(contentSearch).running).toBe(true);

    // Typing on: a new search; the old one's late events and reply change nothing.
    searchContent("keepers");
    await vi.advanceTimersByTimeAsync(200);
    const second = host.pending[1]!;
    expect(second.args.id).not.toBe(first.args.id);
    host.emit({ id: first.args.id, query: "keeper", matches: [match("late.md", 1)] });
    first.finish(result("keeper", [match("a.md", 1), match("b.md", 4)]));
    await vi.advanceTimersByTimeAsync(0);
    expect(get(contentSearch)).toMatchObject({ query: "keepers", matches: [], running: true });

    second.finish(result("keepers", [match("c.md", 2)]));
    await vi.advanceTimersByTimeAsync(0);
    expect(get(contentSearch)).toMatchObject({ query: "keepers", running: false });
    expect(get(contentSearch).matches.map((m) => m.relative_path)).toEqual(["c.md"]);
  });

  it("waits for a pause in typing and leaves texts under two characters alone", async () => {
    vi.useFakeTimers();
    const host = streamingHost();
    searchContent("k");
    searchContent("ke");
    searchContent("kee");
    await vi.advanceTimersByTimeAsync(100);
    expect(host.pending).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(100);
    expect(host.pending.map((p) => p.args.query)).toEqual(["kee"]);
    searchContent(" k ");
    await vi.advanceTimersByTimeAsync(500);
    expect(host.pending).toHaveLength(1);
    expect(get(contentSearch)).toMatchObject({ query: "", matches: [], running: false });
  });
});
