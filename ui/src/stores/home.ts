// The reader's home folder, asked of the back end once at start, so paths under it read "~/…".
import { derived, writable } from "svelte/store";
import * as bind from "../commands/bindings";
import { homeRelative } from "./paths";

export const homeDir = writable("");

export async function loadHomeDir(): Promise<void> {
  try {
    const reply = await bind.getHomeDir();
    if (reply.status === "ok") homeDir.set(reply.data.path);
  } catch {
    // Without a host there is no home to shorten paths by.
  }
}

// `$shownPath(p)`: the path as it is shown to the reader.
export const shownPath = derived(homeDir, (home) => (path: string) => homeRelative(path, home));
