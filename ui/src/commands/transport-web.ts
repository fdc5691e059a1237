// The loopback web host (quiren-web): commands are POSTs carrying the per-launch token, pushed
// events arrive as Server-Sent Events. A browser has no native dialogs or window control, so
// those shell operations fall back to what the page itself can do.
//
//   POST /api/invoke/<command>  body: the argument object  -> {"ok": true, "value": …} | {"ok": false, "error": "…"}
//   GET  /api/events?token=…    event: <name>, data: <payload JSON>
//   GET  /api/events?poll&after=N&token=…  -> {"next": M, "missed": bool, "events": [{"event", "data"}]}
//                               (for a page refused a stream; see shared-events.ts)
//
// The token lives only in this page's memory (read from its address) and goes out in the
// X-Quiren-Token header, or as a query parameter on the URLs the browser loads by itself
// (EventSource, document images); the host never accepts it from a cookie.
import { EventHub, type ChannelLike, type EventHubDeps, type PolledEvents } from "./shared-events";
import type { SaveDialogOptions, ShellOps, Transport } from "./transport";

type CommandEnvelope = { ok: true; value: unknown } | { ok: false; error: string };

export function webToken(search: string = window.location.search): string | null {
  const token = new URLSearchParams(search).get("token");
  return token && /^[0-9a-f]{16,128}$/i.test(token) ? token : null;
}

// Prints from a frame that may not run script: the HTML is a document rendered from the
// user's file and must never run inside the page that holds the token.
function printInSandbox(html: string): Promise<void> {
  return new Promise((resolve) => {
    const frame = document.createElement("iframe");
    frame.setAttribute("sandbox", "allow-same-origin allow-modals");
    frame.style.cssText =
      "position:fixed;right:0;bottom:0;width:0;height:0;border:0;visibility:hidden";
    frame.srcdoc = html;
    frame.onload = () => {
      try {
        frame.contentWindow?.print();
      } finally {
        setTimeout(() => frame.remove(), 1000);
        resolve();
      }
    };
    document.body.appendChild(frame);
  });
}

function browserShell(): ShellOps {
  return {
    startDragging: async () => {},
    innerSize: async () => ({ width: window.innerWidth, height: window.innerHeight }),
    setSize: async () => {},
    center: async () => {},
    scaleFactor: async () => window.devicePixelRatio || 1,
    openDirectories: async () => {
      const path = window.prompt("Folder to open (full path):");
      return path && path.trim() ? [path.trim()] : null;
    },
    saveDialog: async (options: SaveDialogOptions) => {
      const name = window.prompt("Save as:", options.defaultPath ?? "");
      return name && name.trim() ? name.trim() : null;
    },
    // The browser host writes no files for the page: the caller falls back to a download.
    writeTextFile: async () => {
      throw new Error("writing files is not available in the browser");
    },
    message: async (text) => window.alert(text),
    confirm: async (text) => window.confirm(text),
    openExternal: async (url) => {
      if (/^(https?:\/\/|mailto:)/i.test(url)) window.open(url, "_blank", "noopener,noreferrer");
    },
    printHtml: printInSandbox,
    // quiren-web takes no files from outside and a browser tab keeps the page's own title.
    takeOpenRequest: async () => null,
    onOpenRequest: () => () => {},
    reportOpenFailure: async () => {},
  };
}

// The browser's means for one event stream shared by the tabs of this launch (absent in an
// engine without them: the tab then keeps its own stream).
function tabSharing(base: string): Pick<EventHubDeps, "locks" | "channel" | "lockName"> {
  const locks = (globalThis.navigator as Navigator | undefined)?.locks;
  if (!locks || typeof BroadcastChannel === "undefined") return {};
  // Per launch (the page's path is unique to it), so a tab left open from an earlier launch on
  // the same port never leads this one's.
  const scope = `quiren-events:${base}${globalThis.location?.pathname ?? ""}`;
  const bc = new BroadcastChannel(scope);
  const channel: ChannelLike = {
    postMessage: (m) => bc.postMessage(m),
    onmessage: null,
    close: () => bc.close(),
  };
  bc.onmessage = (e) => channel.onmessage?.({ data: e.data });
  return {
    locks: { request: (name, callback) => locks.request(name, () => callback()) },
    channel,
    lockName: scope,
  };
}

export function createWebTransport(token: string, base: string = ""): Transport {
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const query = `token=${encodeURIComponent(token)}`;
  let hub: EventHub | null = null;

  const ensureHub = (): EventHub => {
    hub ??= new EventHub(
      {
        openSource: () => new EventSource(`${base}/api/events?${query}`),
        poll: async (after) => {
          const response = await fetch(
            `${base}/api/events?poll&${query}${after === undefined ? "" : `&after=${after}`}`,
          );
          if (!response.ok) throw new Error(`quiren-web answered ${response.status}`);
          return (await response.json()) as PolledEvents;
        },
        ...tabSharing(base),
      },
      (name, payload) => {
        for (const cb of [...(listeners.get(name) ?? [])]) cb(payload);
      },
    );
    return hub;
  };

  return {
    kind: "web",
    async invoke(name, args) {
      const response = await fetch(`${base}/api/invoke/${encodeURIComponent(name)}`, {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Quiren-Token": token },
        body: args === undefined ? "" : JSON.stringify(args),
      });
      if (!response.ok) throw new Error(`quiren-web answered ${response.status}`);
      const reply = (await response.json()) as CommandEnvelope;
      if (reply && reply.ok === true) return reply.value;
      if (reply && reply.ok === false) throw reply.error;
      throw new Error("malformed reply from quiren-web");
    },
    async listen(event, callback) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      set.add(callback);
      ensureHub().listen(event);
      return () => {
        set.delete(callback);
      };
    },
    shell: browserShell(),
    resourceUrl: (url) =>
      `${url}${url.includes("?") ? "&" : "?"}token=${encodeURIComponent(token)}`,
  };
}
