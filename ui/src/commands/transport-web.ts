// The loopback web host (quiren-web): commands are POSTs carrying the per-launch token, pushed
// events arrive as Server-Sent Events. A browser has no native dialogs or window control, so
// those shell operations fall back to what the page itself can do.
//
//   POST /api/invoke/<command>  body: the argument object  -> {"ok": true, "value": …} | {"ok": false, "error": "…"}
//   GET  /api/events?token=…    event: <name>, data: <payload JSON>
//
// The token lives only in this page's memory (read from its address) and goes out in the
// X-Quiren-Token header, or as a query parameter on the URLs the browser loads by itself
// (EventSource, document images); the host never accepts it from a cookie.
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

export function createWebTransport(token: string, base: string = ""): Transport {
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  let source: EventSource | null = null;

  const ensureSource = (event: string) => {
    if (!source) source = new EventSource(`${base}/api/events?token=${encodeURIComponent(token)}`);
    if (!listeners.has(event)) {
      const set = new Set<(payload: unknown) => void>();
      listeners.set(event, set);
      source.addEventListener(event, (e) => {
        let payload: unknown;
        try {
          payload = JSON.parse((e as MessageEvent).data);
        } catch {
          return;
        }
        for (const cb of [...set]) cb(payload);
      });
    }
    return listeners.get(event)!;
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
      const set = ensureSource(event);
      set.add(callback);
      return () => {
        set.delete(callback);
      };
    },
    shell: browserShell(),
    resourceUrl: (url) =>
      `${url}${url.includes("?") ? "&" : "?"}token=${encodeURIComponent(token)}`,
  };
}
