// The desktop host: calls travel as script messages with replies on the WebKit message handler
// "quiren"; pushed events arrive as "quiren:<name>" DOM events on the window.
//
// Wire form (JSON text posted to the handler):
//   {"invoke": "<command>", "args": {...}}  -> the JSON text of {"ok": true, "value": …} |
//                                              {"ok": false, "error": "…"} (an object is taken too)
//   {"shell": "<operation>", "args": {...}} -> the operation's value; a failure rejects the promise
// Documents asked for from outside arrive as "quiren:open-request" with {"path": …}.
import type { SaveDialogOptions, ShellOps, Transport } from "./transport";

interface ReplyHandler {
  postMessage(message: string): Promise<unknown>;
}

type CommandEnvelope = { ok: true; value: unknown } | { ok: false; error: string };

export function desktopHandler(): ReplyHandler | null {
  const w = window as unknown as { webkit?: { messageHandlers?: { quiren?: ReplyHandler } } };
  return w.webkit?.messageHandlers?.quiren ?? null;
}

export function createDesktopTransport(handler: ReplyHandler): Transport {
  const post = (message: Record<string, unknown>) => handler.postMessage(JSON.stringify(message));

  const op = <T>(name: string, args?: Record<string, unknown>) =>
    post({ shell: name, args: args ?? null }) as Promise<T>;

  const shell: ShellOps = {
    startDragging: () => op<void>("startDragging"),
    innerSize: () => op<{ width: number; height: number }>("innerSize"),
    setSize: (width, height) => op<void>("setSize", { width, height }),
    center: () => op<void>("center"),
    scaleFactor: () => op<number>("scaleFactor"),
    openDirectories: () => op<string[] | null>("openDirectories"),
    saveDialog: (options: SaveDialogOptions) =>
      op<string | null>("saveDialog", {
        defaultPath: options.defaultPath ?? null,
        filters: options.filters ?? null,
      }),
    writeTextFile: (path, text) => op<void>("writeTextFile", { path, text }),
    message: (text) => op<void>("message", { text }),
    confirm: (text) => op<boolean>("confirm", { text }),
    openExternal: (url) => op<void>("openExternal", { url }),
    printHtml: (html) => op<void>("printHtml", { html }),
    takeOpenRequest: () => op<string | null>("takeOpenRequest"),
    onOpenRequest: (callback) => {
      const handler = (e: Event) => {
        const path = (e as CustomEvent<{ path?: unknown } | null>).detail?.path;
        if (typeof path === "string" && path) callback(path);
      };
      window.addEventListener("quiren:open-request", handler);
      return () => window.removeEventListener("quiren:open-request", handler);
    },
    reportOpenFailure: (path, error) => op<void>("reportOpenFailure", { path, error }),
  };

  return {
    kind: "desktop",
    async invoke(name, args) {
      // The host answers with the envelope's text: a big reply crosses from the host as one
      // string and is parsed here much faster than the host could hand over an object.
      const answer = await post({ invoke: name, args: args ?? null });
      const reply = (typeof answer === "string" ? JSON.parse(answer) : answer) as CommandEnvelope;
      if (reply && reply.ok === true) return reply.value;
      if (reply && reply.ok === false) throw reply.error;
      throw new Error("malformed reply from the desktop host");
    },
    async listen(event, callback) {
      const handler = (e: Event) => callback((e as CustomEvent).detail);
      window.addEventListener(`quiren:${event}`, handler);
      return () => window.removeEventListener(`quiren:${event}`, handler);
    },
    shell,
  };
}
