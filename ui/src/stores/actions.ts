// The page's operations on settings, documents and view state. Every command result is acted
// on only when it is "ok"; error results leave the state as it was and are never shown.
import { derived, get } from "svelte/store";
import * as bind from "../commands/bindings";
import type { ParsedContent, QuirenConfig, Sidecar, ViewState } from "../commands/types";
import { openError } from "./open-error";
import { showToast } from "./toasts";
import { preferredTheme } from "../themes/themes";
import { allThemes, currentContent, currentFile, currentSidecar, settings } from "./app";
import { applyAppearance } from "./appearance";
import { completeConfig, defaultConfig, defaultViewState, parseStoredConfig } from "./defaults";

export const SETTINGS_STORAGE_KEY = "quiren2-settings";
export const VIEW_SAVE_DELAY_MS = 500;

function storage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

function withPreferredTheme(config: QuirenConfig): QuirenConfig {
  return { ...config, appearance: { ...config.appearance, theme: preferredTheme(get(allThemes)) } };
}

// Returns whether the command bridge answered at all.
export async function loadConfig(): Promise<boolean> {
  let reply: Awaited<ReturnType<typeof bind.getSettings>>;
  try {
    reply = await bind.getSettings();
  } catch {
    const stored = parseStoredConfig(storage()?.getItem(SETTINGS_STORAGE_KEY) ?? null);
    const config = stored ?? withPreferredTheme(defaultConfig());
    settings.set(config);
    applyAppearance(config.appearance);
    return false;
  }
  if (reply.status === "ok") {
    let config = completeConfig(reply.data);
    // Until onboarding is done the look follows the system; it is stored with the first change.
    if (!config.onboarded) config = withPreferredTheme(config);
    settings.set(config);
    applyAppearance(config.appearance);
  } else {
    // The defaults stay; a page without colours would be unreadable, so they are applied.
    const config = withPreferredTheme(get(settings));
    settings.set(config);
    applyAppearance(config.appearance);
  }
  return true;
}

// Top-level fields of the partial replace the current ones wholesale.
export async function updateConfig(partial: Partial<QuirenConfig>): Promise<void> {
  const next: QuirenConfig = { ...get(settings), ...partial };
  settings.set(next);
  if (partial.appearance) applyAppearance(next.appearance);
  try {
    await bind.updateSettings(next);
  } catch {
    try {
      storage()?.setItem(SETTINGS_STORAGE_KEY, JSON.stringify(next));
    } catch {
      // Nowhere left to keep it; the running page still has the new values.
    }
  }
}

export async function openDocument(path: string): Promise<boolean> {
  return (await tryOpenDocument(path)) === null;
}

// What tryOpenDocument answers when a later opening took over before this one's reply came: a
// slow document (a huge or pathological file) must never replace the one the reader went on to.
export const OPEN_SUPERSEDED = "Another document was opened meanwhile";

// Every opening takes the next number; only the latest one asked for may become current.
let openSerial = 0;

// openDocument that tells why a document did not open: null when it became current, else the
// command's error message (or the bridge's failure), or OPEN_SUPERSEDED.
export async function tryOpenDocument(path: string): Promise<string | null> {
  const mine = ++openSerial;
  // The view state is asked for beside the document, so that the view is first drawn with its
  // stored sort, widths and face instead of the defaults changing a moment later.
  const sidecar = fetchSidecar(path);
  try {
    const reply = await bind.openFile(path);
    if (mine !== openSerial) return OPEN_SUPERSEDED;
    if (reply.status !== "ok") {
      // The previous document stays current; the sheet tells why this one did not open.
      openError.set({ path, message: reply.error });
      return reply.error;
    }
    await readyWithin(path, sidecar, SIDECAR_WAIT_MS);
    if (mine !== openSerial) return OPEN_SUPERSEDED;
    showOpened(path, reply.data);
  } catch (e) {
    if (mine !== openSerial) return OPEN_SUPERSEDED;
    const message = e instanceof Error ? e.message : String(e);
    openError.set({ path, message });
    return message;
  }
  return null;
}

// A text that is not UTF-8, converted from the encoding the reader chose (the file stays as
// it is).
export async function openDocumentAs(path: string, encoding: string): Promise<string | null> {
  const mine = ++openSerial;
  try {
    const reply = await bind.openFileAs(path, encoding);
    if (mine !== openSerial) return OPEN_SUPERSEDED;
    if (reply.status !== "ok") {
      openError.set({ path, message: reply.error });
      return reply.error;
    }
    showOpened(path, reply.data);
  } catch (e) {
    if (mine !== openSerial) return OPEN_SUPERSEDED;
    return e instanceof Error ? e.message : String(e);
  }
  return null;
}

// How long the reader is told why a document shows as plain text.
export const FALLBACK_NOTE_MS = 10_000;

function showOpened(path: string, content: ParsedContent): void {
  openError.set(null);
  currentFile.set(path);
  currentContent.set(content);
  if (content.format === "Plaintext" && content.data.note)
    showToast(content.data.note, "ok", FALLBACK_NOTE_MS);
  void bind.recordFileOpen(path).catch(() => {});
}

// --- View state -----------------------------------------------------------------------------

// The document whose sidecar `currentSidecar` holds; it can lag behind `currentFile` while the
// incoming document's sidecar is still on its way.
let sidecarOwner: string | null = null;

interface PendingWrite {
  timer: ReturnType<typeof setTimeout>;
  sidecar: Sidecar;
}
const pendingWrites = new Map<string, PendingWrite>();
// View changes to the current document made before its sidecar arrived.
const earlyChanges = new Map<string, Partial<ViewState>>();

// Whether the sidecar store holds this document's record (its load has settled).
export function sidecarReady(path: string): boolean {
  return sidecarOwner === path;
}

export function newSidecar(): Sidecar {
  return { version: 1, view: defaultViewState(), annotations: [], cover: null };
}

// How long a document that has arrived waits for its view state before it is shown anyway.
export const SIDECAR_WAIT_MS = 150;

// View states that arrived with their document and wait for it to become current.
const fetchedSidecars = new Map<string, Sidecar | null>();

async function fetchSidecar(path: string): Promise<Sidecar | null> {
  try {
    const reply = await bind.getSidecar(path);
    return reply.status === "ok" ? reply.data : null;
  } catch {
    return null;
  }
}

// Keeps the view state for `path` if it arrives within `ms`.
async function readyWithin(path: string, sidecar: Promise<Sidecar | null>, ms: number) {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = Symbol("late");
  const answer = await Promise.race([
    sidecar,
    new Promise<typeof late>((resolve) => (timer = setTimeout(() => resolve(late), ms))),
  ]);
  clearTimeout(timer);
  if (answer === late) fetchedSidecars.delete(path);
  else fetchedSidecars.set(path, answer);
}

// Takes the view state that came with the document when there is one, so it is in place before
// the view is drawn (nothing is awaited on that path); else asks for it.
export async function loadSidecar(path: string): Promise<void> {
  let sidecar: Sidecar | null;
  if (fetchedSidecars.has(path)) {
    sidecar = fetchedSidecars.get(path)!;
    fetchedSidecars.delete(path);
  } else {
    sidecar = await fetchSidecar(path);
  }
  // A change not yet written is newer than what the disk holds.
  const pending = pendingWrites.get(path);
  if (pending) sidecar = pending.sidecar;
  // A slow answer for a document that is no longer current must not replace the newer one.
  if (path !== get(currentFile)) return;
  sidecarOwner = path;
  const early = earlyChanges.get(path);
  earlyChanges.delete(path);
  if (early) {
    // Changes made before the record arrived are laid over it, not over a blank one.
    const base = sidecar ?? newSidecar();
    sidecar = { ...base, view: { ...(base.view ?? defaultViewState()), ...early } };
    scheduleWrite(path, sidecar);
  }
  currentSidecar.set(sidecar);
}

// Merges view-state fields into a document's sidecar and writes it 500 ms after the last
// change to that document. The write carries its own path, so switching documents in between
// neither cancels nor redirects it.
export function updateView(
  fields: Partial<ViewState>,
  path: string | null = get(currentFile),
): void {
  if (!path) return;
  const owned = path === sidecarOwner;
  const pending = pendingWrites.get(path);
  if (!owned && !pending) {
    // The document's record has not arrived yet: writing a blank one now could wipe what is on
    // disk, so the change waits for the record (or is dropped for a document no longer shown).
    if (path === get(currentFile)) earlyChanges.set(path, { ...earlyChanges.get(path), ...fields });
    return;
  }
  const sidecar = (owned ? get(currentSidecar) : pending!.sidecar) ?? newSidecar();
  const next: Sidecar = {
    ...sidecar,
    view: { ...(sidecar.view ?? defaultViewState()), ...fields },
  };
  if (owned) currentSidecar.set(next);
  scheduleWrite(path, next);
}

function scheduleWrite(path: string, sidecar: Sidecar): void {
  const earlier = pendingWrites.get(path);
  if (earlier) clearTimeout(earlier.timer);
  const timer = setTimeout(() => {
    pendingWrites.delete(path);
    void bind.saveSidecar(path, sidecar).catch(() => {});
  }, VIEW_SAVE_DELAY_MS);
  pendingWrites.set(path, { timer, sidecar });
}

// Writes every pending view state now (page teardown) instead of losing it.
export function flushViewWrites(): void {
  for (const [path, pending] of pendingWrites) {
    clearTimeout(pending.timer);
    void bind.saveSidecar(path, pending.sidecar).catch(() => {});
  }
  pendingWrites.clear();
}

export const currentView = derived(currentSidecar, (s): ViewState => s?.view ?? defaultViewState());

// Test seam: forget which document owns the sidecar store and drop pending writes unsent.
export function resetViewStateForTests(): void {
  for (const pending of pendingWrites.values()) clearTimeout(pending.timer);
  pendingWrites.clear();
  earlyChanges.clear();
  fetchedSidecars.clear();
  sidecarOwner = null;
}
