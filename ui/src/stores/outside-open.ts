// Documents asked for from outside the page: a file given on the command line, "Open With" in
// a file manager, or a second launch handing its file to this window. The host has made each an
// absolute path it checked; the page opens it the way it opens any document, so the library and
// the sidecar see an ordinary opening.
import { shell } from "../commands/transport";
import { OPEN_SUPERSEDED, tryOpenDocument } from "./actions";

let chain: Promise<unknown> = Promise.resolve();

// One after the other, so that when requests come quickly the last one asked for is the one
// left showing, however the replies settle. A document that does not open leaves the current
// one in place, as everywhere; the host is told so it can say why.
export function openOutsideDocument(path: string): Promise<boolean> {
  const run = chain.then(async () => {
    const error = await tryOpenDocument(path);
    if (error === null) return true;
    // The reader opened something else meanwhile: nothing failed, so the host hears nothing.
    if (error === OPEN_SUPERSEDED) return false;
    try {
      await shell()?.reportOpenFailure(path, error);
    } catch {
      // No host to tell; the usual start or the current document stays either way.
    }
    return false;
  });
  chain = run.catch(() => {});
  return run;
}

// Start-up: opens the document the host was asked for before the page was ready, if any.
// Resolves with whether a document became current this way.
export async function openRequestedAtLaunch(): Promise<boolean> {
  let path: string | null;
  try {
    path = (await shell()?.takeOpenRequest()) ?? null;
  } catch {
    return false;
  }
  return typeof path === "string" && path !== "" ? openOutsideDocument(path) : false;
}

// Requests that arrive while the page runs. Subscribe before start-up asks for the waiting one:
// the host pushes every later request from the moment it has answered that question.
export function followOutsideOpens(): () => void {
  try {
    return shell()?.onOpenRequest((path) => void openOutsideDocument(path)) ?? (() => {});
  } catch {
    return () => {};
  }
}
