// The page's start-up sequence and the reactions to a change of the current document.
import { get, writable } from "svelte/store";
import * as bind from "../commands/bindings";
import { preferredTheme } from "../themes/themes";
import {
  allThemes,
  appPhase,
  currentContent,
  currentFile,
  currentSidecar,
  recentFiles,
  settings,
} from "./app";
import { applyTheme } from "./appearance";
import { loadCustomThemes } from "./custom-themes";
import {
  currentView,
  flushViewWrites,
  loadConfig,
  loadSidecar,
  openDocument,
  sidecarReady,
  updateView,
} from "./actions";
import { sampleDocument, SAMPLE_PATH } from "./sample";
import { openRequestedAtLaunch } from "./outside-open";
import { parentPath } from "./paths";
import { loadHomeDir } from "./home";
import {
  anchorTarget,
  sheetElement,
  sheetFilling,
  storedScrollPosition,
  viewLoading,
} from "./sheet";
import {
  addDirectory,
  listenFileEvents,
  loadLibraryLists,
  refreshTree,
  stopFileEvents,
} from "./workspace";

export interface StartUpHooks {
  // Later pieces (shortcuts, Escape handling, onboarding) plug in here.
  registerShortcuts?: () => void;
  installEscape?: () => void;
}

async function openWelcomeDocument(): Promise<void> {
  let reply: Awaited<ReturnType<typeof bind.openWelcome>>;
  try {
    reply = await bind.openWelcome();
  } catch {
    // No back end at all: show the built-in sample instead.
    currentFile.set(SAMPLE_PATH);
    currentContent.set(sampleDocument());
    return;
  }
  if (reply.status !== "ok" || get(currentFile)) return;
  const [path, content] = reply.data;
  currentFile.set(path);
  currentContent.set(content);
  const folder = parentPath(path);
  if (!folder) return;
  if (get(settings).directories.some((d) => d.path === folder)) {
    rememberWelcomeFolderAdded();
  } else if (!welcomeFolderAddedBefore()) {
    // Only once: a reader who took the folder out of the workspace does not get it back.
    await addDirectory(folder);
    await refreshTree();
    rememberWelcomeFolderAdded();
  }
}

// Whether the welcome folder has been put into the workspace before (kept in the page's
// storage, beside the settings fallback).
export const WELCOME_ADDED_KEY = "quiren2-welcome-folder-added";

function welcomeFolderAddedBefore(): boolean {
  try {
    return globalThis.localStorage?.getItem(WELCOME_ADDED_KEY) === "1";
  } catch {
    return false;
  }
}

function rememberWelcomeFolderAdded(): void {
  try {
    globalThis.localStorage?.setItem(WELCOME_ADDED_KEY, "1");
  } catch {
    // Without storage the folder may come back on a later start; nothing else is lost.
  }
}

// How many of the most recent documents start-up tries before it falls back to the welcome
// document (the last one may have been deleted or moved since).
export const REOPEN_TRIES = 3;

// Start where the reader left off: the most recent document of the library that still opens.
// Its reading position comes back through its sidecar like any document's. Nothing is recorded:
// a restart is not a new opening.
async function reopenLastDocument(): Promise<void> {
  for (const entry of get(recentFiles).slice(0, REOPEN_TRIES)) {
    if (get(currentFile)) return;
    try {
      const reply = await bind.openFile(entry.path);
      if (reply.status !== "ok" || get(currentFile)) continue;
      currentFile.set(entry.path);
      currentContent.set(reply.data);
      return;
    } catch {
      // Try the next one.
    }
  }
}

export async function startUp(hooks: StartUpHooks = {}): Promise<void> {
  appPhase.set("loading");
  // The loading screen already wears the system's light or dark look.
  applyTheme(preferredTheme(get(allThemes)));
  // Before the configuration, so a configured custom theme is known when it is applied.
  await loadCustomThemes();
  await loadConfig();
  void loadHomeDir();
  hooks.registerShortcuts?.();
  if (get(settings).onboarded) {
    await refreshTree();
    void listenFileEvents();
  }
  // A document asked for from outside (`quiren FILE`) takes the welcome document's place.
  await openRequestedAtLaunch();
  let listsLoaded = false;
  if (!get(currentFile)) {
    await loadLibraryLists();
    listsLoaded = true;
    await reopenLastDocument();
  }
  if (!get(currentFile)) await openWelcomeDocument();
  hooks.installEscape?.();
  if (!listsLoaded) void loadLibraryLists();
  appPhase.set(get(settings).onboarded ? "main" : "onboarding");
}

// Completing onboarding hands over to the main layout.
export async function finishOnboarding(): Promise<void> {
  await refreshTree();
  void listenFileEvents();
  appPhase.set("main");
}

let previousFile: string | null = null;

// Whenever the current document changes: keep the outgoing reading position, then fetch the
// incoming document's sidecar and restore its position one frame after it arrives.
export function watchDocumentSwitch(): () => void {
  previousFile = get(currentFile);
  return currentFile.subscribe((path) => {
    if (path === previousFile) return;
    const outgoing = previousFile;
    previousFile = path;
    const sheet = get(sheetElement);
    // With no new document the old one was removed from disk: nothing is written beside it.
    if (path && outgoing && sheet && sidecarReady(outgoing)) {
      const position = storedScrollPosition(sheet);
      if (position !== get(currentView).scroll_position)
        updateView({ scroll_position: position }, outgoing);
    }
    if (path) {
      // From now until the stored position is back, a scroll is the view settling, and the
      // sheet says it is busy; a reader who scrolls meanwhile keeps their place.
      setRestoring(path);
      void loadSidecar(path).then(() => {
        if (restoring === path) restorePosition(path);
      });
    } else {
      setRestoring(null);
      void loadLibraryLists();
    }
  });
}

// A link's "#fragment" into the document it opens: shown in place of the stored reading position.
let pendingAnchor: { path: string; id: string } | null = null;

// Links inside a document to another readable document ask for it with a window event.
export function followDocumentLinks(): () => void {
  const onOpen = (event: Event) => {
    const detail = (event as CustomEvent<{ path?: unknown; anchor?: unknown }>).detail;
    const path = detail?.path;
    if (typeof path !== "string" || !path) return;
    pendingAnchor =
      typeof detail.anchor === "string" && detail.anchor ? { path, id: detail.anchor } : null;
    void openDocument(path);
  };
  window.addEventListener("quiren:open-document", onOpen);
  return () => window.removeEventListener("quiren:open-document", onOpen);
}

// How long to wait for a view that is still loading (the first document after start-up loads
// its view's code first) before a stored position is given up.
const VIEW_WAIT_MS = 15000;

// The document whose stored position is still to be restored: until then a scroll of the sheet
// is the view settling, not the reader moving, and is not stored.
// The sheet shows it as aria-busy, so assistive technology (and the browser tests) know the
// position is not the reader's yet.
let restoring: string | null = null;
export const positionRestoring = writable<string | null>(null);

function setRestoring(path: string | null): void {
  restoring = path;
  positionRestoring.set(path);
}

export function restoringPosition(path: string): boolean {
  return restoring === path;
}

// The reader scrolled (wheel, keys, touch) before the stored position was back: where they
// went wins, and is stored like any other scroll.
export function readerTookOver(path: string): void {
  if (restoring === path) setRestoring(null);
}

export function restorePosition(path: string, giveUpAt = performance.now() + VIEW_WAIT_MS): void {
  setRestoring(path);
  requestAnimationFrame(() => {
    if (restoring !== path) return; // another document took over
    const done = () => {
      if (restoring === path) setRestoring(null);
    };
    if (get(sheetFilling)) {
      // Try again when the view has put all of the document into the sheet.
      const stop = sheetFilling.subscribe((filling) => {
        if (filling) return;
        queueMicrotask(() => stop());
        if (restoring === path) restorePosition(path, giveUpAt);
      });
      return;
    }
    // The first document of a format waits for its view's code; the view then draws.
    if (get(viewLoading) && performance.now() < giveUpAt) {
      restorePosition(path, giveUpAt);
      return;
    }
    const sheet = get(sheetElement);
    if (!sheet || get(currentFile) !== path) {
      done();
      return;
    }
    const anchor = pendingAnchor?.path === path ? pendingAnchor.id : null;
    pendingAnchor = null;
    const target = anchor
      ? (get(anchorTarget)?.(anchor) ?? sheet.querySelector(`[id="${CSS.escape(anchor)}"]`))
      : null;
    if (target) {
      // 20 px of air above the target, as when a heading is chosen in the context panel.
      sheet.scrollTop +=
        target.getBoundingClientRect().top - sheet.getBoundingClientRect().top - 20;
      done();
      return;
    }
    const position = get(currentSidecar)?.view?.scroll_position ?? 0;
    sheet.scrollTop = position * sheet.scrollHeight;
    done();
  });
}

export function tearDown(): void {
  stopFileEvents();
  flushViewWrites();
}
