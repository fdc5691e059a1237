// How the page reaches its host. The desktop host answers through a WebKit script message
// handler named "quiren"; the loopback web host answers over HTTP with a per-launch token.
// Everything else in the page goes through `invoke` and `listen` only.

export interface SaveDialogOptions {
  defaultPath?: string;
  filters?: { name: string; extensions: string[] }[];
}

// Operations of the shell itself (not back-end commands).
export interface ShellOps {
  startDragging(): Promise<void>;
  innerSize(): Promise<{ width: number; height: number }>; // logical pixels
  setSize(width: number, height: number): Promise<void>; // logical pixels
  center(): Promise<void>;
  scaleFactor(): Promise<number>;
  openDirectories(): Promise<string[] | null>; // folder picker, several selections; null = cancelled
  saveDialog(options: SaveDialogOptions): Promise<string | null>;
  writeTextFile(path: string, text: string): Promise<void>;
  message(text: string): Promise<void>;
  confirm(text: string): Promise<boolean>;
  openExternal(url: string): Promise<void>; // the system browser
  // Prints a complete HTML document (an export page). The document's own scripts never run:
  // the desktop prints it from a separate web view with scripts off, the browser from a
  // sandboxed frame without script permission. Use this instead of opening a print window.
  printHtml(html: string): Promise<void>;
  // Documents asked for from outside the page (`quiren FILE`, "Open With", a second launch),
  // as absolute paths the host has checked. The page's start-up takes the one waiting, once;
  // after that the host announces each new one through `onOpenRequest`.
  takeOpenRequest(): Promise<string | null>;
  onOpenRequest(callback: (path: string) => void): () => void;
  // Tells the host that such a document could not be opened after all (its diagnostics).
  reportOpenFailure(path: string, error: string): Promise<void>;
}

export interface Transport {
  kind: "desktop" | "web";
  // Resolves with the command's JSON result; rejects with the error message string for an
  // error reply, or with an Error when the transport itself fails.
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  // Subscribes to a pushed event; returns the unsubscribe function.
  listen(event: string, callback: (payload: unknown) => void): Promise<() => void>;
  shell: ShellOps;
  // A URL on the host that the browser itself will load (an <img>), which cannot carry a
  // header: the host's way of authorising it. Absent: the URL needs nothing added.
  resourceUrl?(url: string): string;
}

let active: Transport | null = null;

// The host installs its transport before the page starts (see transport-desktop.ts and
// transport-web.ts); tests may install a fake one.
export function setTransport(transport: Transport | null): void {
  active = transport;
}

export function getTransport(): Transport | null {
  return active;
}

// Which host the page runs in, for choices that differ between them (a save dialog or a
// download); null without a host.
export function hostKind(): Transport["kind"] | null {
  return active?.kind ?? null;
}

export class BridgeUnavailable extends Error {
  constructor() {
    super("command bridge unavailable");
  }
}

export function invoke(name: string, args?: Record<string, unknown>): Promise<unknown> {
  if (!active) return Promise.reject(new BridgeUnavailable());
  return active.invoke(name, args);
}

export function listen(event: string, callback: (payload: unknown) => void): Promise<() => void> {
  if (!active) return Promise.reject(new BridgeUnavailable());
  return active.listen(event, callback);
}

export function shell(): ShellOps | null {
  return active ? active.shell : null;
}
