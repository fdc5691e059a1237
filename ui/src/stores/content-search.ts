// Full-text search of the workspace for the search bar's "In documents" section. The back end
// streams each file's matches as it finds them, so the first lines show at once; the reply
// then brings the whole result. A new query supersedes the running one (the back end stops it).
import { writable, get } from "svelte/store";
import * as bind from "../commands/bindings";
import { listen } from "../commands/transport";
import type { SearchMatchesEvent, WorkspaceMatch, WorkspaceSearchResult } from "../commands/types";

export interface ContentSearchState {
  query: string;
  matches: WorkspaceMatch[];
  running: boolean;
  result: WorkspaceSearchResult | null;
}

export const MIN_QUERY_LENGTH = 2;
export const CONTENT_LIMIT = 50;
export const CONTENT_DELAY_MS = 150;

const idle: ContentSearchState = { query: "", matches: [], running: false, result: null };
export const contentSearch = writable<ContentSearchState>(idle);

let searchId = 0;
let timer: ReturnType<typeof setTimeout> | null = null;
let unlisten: (() => void) | null = null;
let listening: Promise<void> | null = null;

function ensureListening(): Promise<void> {
  listening ??= listen("search_matches", (payload) => {
    const event = payload as SearchMatchesEvent;
    const state = get(contentSearch);
    if (event?.id !== searchId || !state.running || !Array.isArray(event.matches)) return;
    contentSearch.set({ ...state, matches: [...state.matches, ...event.matches] });
  })
    .then((stop) => {
      unlisten = stop;
    })
    .catch(() => {
      listening = null;
    });
  return listening;
}

// Starts (after a short pause in typing) a search for `text`; a shorter text clears the section.
export function searchContent(text: string, delay = CONTENT_DELAY_MS): void {
  if (timer) clearTimeout(timer);
  timer = null;
  const query = text.trim();
  if (query.length < MIN_QUERY_LENGTH) {
    searchId++;
    contentSearch.set(idle);
    return;
  }
  timer = setTimeout(() => void run(query), delay);
}

async function run(query: string): Promise<void> {
  timer = null;
  const id = ++searchId;
  contentSearch.set({ query, matches: [], running: true, result: null });
  await ensureListening();
  let reply: Awaited<ReturnType<typeof bind.searchWorkspace>>;
  try {
    reply = await bind.searchWorkspace({ query, limit: CONTENT_LIMIT, id });
  } catch {
    if (id === searchId) contentSearch.set({ ...idle, query });
    return;
  }
  if (id !== searchId) return;
  if (reply.status !== "ok" || reply.data.cancelled) {
    contentSearch.set({ ...get(contentSearch), running: false });
    return;
  }
  // The reply is complete and in tree order; it replaces what the events brought.
  contentSearch.set({ query, matches: reply.data.matches, running: false, result: reply.data });
}

export function stopContentSearch(): void {
  if (timer) clearTimeout(timer);
  timer = null;
  searchId++;
  contentSearch.set(idle);
  unlisten?.();
  unlisten = null;
  listening = null;
}
