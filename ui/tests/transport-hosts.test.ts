// The two host transports and the choice between them, against stand-ins for the WebKit
// message handler, fetch and EventSource.
import { afterEach, describe, expect, it, vi } from "vitest";
import { getSettings } from "../src/commands/bindings";
import { installTransport, pickTransport } from "../src/commands/install-transport";
import { getTransport, setTransport } from "../src/commands/transport";
import { createDesktopTransport } from "../src/commands/transport-desktop";
import { createWebTransport, webToken } from "../src/commands/transport-web";
import { resolveImageUrl } from "../src/viewers/links";

const TOKEN = "ab".repeat(32);

function fakeWindow(search = "", handler?: unknown) {
  const target = new EventTarget() as EventTarget & Record<string, unknown>;
  target.location = { search };
  if (handler) target.webkit = { messageHandlers: { quiren: handler } };
  vi.stubGlobal("window", target);
  return target;
}

afterEach(() => {
  vi.unstubAllGlobals();
  setTransport(null);
});

describe("desktop transport", () => {
  function handlerAnswering(answer: (message: Record<string, unknown>) => unknown) {
    const posted: Record<string, unknown>[] = [];
    const handler = {
      postMessage: vi.fn(async (text: string) => {
        const message = JSON.parse(text);
        posted.push(message);
        return answer(message);
      }),
    };
    return { handler, posted };
  }

  it("posts commands as JSON text and unwraps values and error replies", async () => {
    fakeWindow();
    const { handler, posted } = handlerAnswering((m) =>
      m.invoke === "open_file"
        ? { ok: false, error: "Failed to read file: gone" }
        : { ok: true, value: { n: 1 } },
    );
    const t = createDesktopTransport(handler);
    await expect(t.invoke("get_settings")).resolves.toEqual({ n: 1 });
    await expect(t.invoke("open_file", { path: "/a.md" })).rejects.toBe(
      "Failed to read file: gone",
    );
    expect(posted).toEqual([
      { invoke: "get_settings", args: null },
      { invoke: "open_file", args: { path: "/a.md" } },
    ]);
  });

  it("parses envelopes the host sends as JSON text", async () => {
    fakeWindow();
    const { handler } = handlerAnswering((m) =>
      m.invoke === "open_file"
        ? JSON.stringify({ ok: false, error: "Failed to read file: gone" })
        : JSON.stringify({ ok: true, value: { tree: [{ name: "a.md" }] } }),
    );
    const t = createDesktopTransport(handler);
    await expect(t.invoke("scan_directory", { path: "/w" })).resolves.toEqual({
      tree: [{ name: "a.md" }],
    });
    await expect(t.invoke("open_file", { path: "/a.md" })).rejects.toBe(
      "Failed to read file: gone",
    );
  });

  it("lets bindings tell an error reply from a failing bridge", async () => {
    fakeWindow();
    const answers = [{ ok: false, error: "poisoned lock: another task failed inside" }, "garbage"];
    const { handler } = handlerAnswering(() => answers.shift());
    setTransport(createDesktopTransport(handler));
    await expect(getSettings()).resolves.toEqual({
      status: "error",
      error: "poisoned lock: another task failed inside",
    });
    await expect(getSettings()).rejects.toBeInstanceOf(Error);
  });

  it("sends shell operations with their arguments", async () => {
    fakeWindow();
    const { handler, posted } = handlerAnswering((m) =>
      m.shell === "saveDialog" ? "/home/u/a.html" : null,
    );
    const t = createDesktopTransport(handler);
    await expect(
      t.shell.saveDialog({
        defaultPath: "a.html",
        filters: [{ name: "HTML", extensions: ["html"] }],
      }),
    ).resolves.toBe("/home/u/a.html");
    await t.shell.setSize(1200, 800);
    await t.shell.printHtml("<p>x</p>");
    expect(posted).toEqual([
      {
        shell: "saveDialog",
        args: { defaultPath: "a.html", filters: [{ name: "HTML", extensions: ["html"] }] },
      },
      { shell: "setSize", args: { width: 1200, height: 800 } },
      { shell: "printHtml", args: { html: "<p>x</p>" } },
    ]);
  });

  it("delivers pushed events to every listener until it unsubscribes", async () => {
    const w = fakeWindow();
    const t = createDesktopTransport({ postMessage: async () => null });
    const a: unknown[] = [];
    const b: unknown[] = [];
    const stopA = await t.listen("file_event", (p) => a.push(p));
    await t.listen("file_event", (p) => b.push(p));
    const event = { kind: "Changed", path: "/w/a.md" };
    w.dispatchEvent(new CustomEvent("quiren:file_event", { detail: event }));
    stopA();
    w.dispatchEvent(new CustomEvent("quiren:file_event", { detail: event }));
    w.dispatchEvent(new CustomEvent("quiren:other", { detail: 1 }));
    expect(a).toEqual([event]);
    expect(b).toEqual([event, event]);
  });
});

describe("web transport", () => {
  class FakeEventSource {
    static made: FakeEventSource[] = [];
    listeners = new Map<string, ((e: { data: string }) => void)[]>();
    constructor(public url: string) {
      FakeEventSource.made.push(this);
    }
    addEventListener(name: string, cb: (e: { data: string }) => void) {
      this.listeners.set(name, [...(this.listeners.get(name) ?? []), cb]);
    }
    emit(name: string, data: string) {
      for (const cb of this.listeners.get(name) ?? []) cb({ data });
    }
  }

  it("posts each command with the token and unwraps the reply", async () => {
    const fetch = vi.fn(async (url: string, init: RequestInit) => {
      const body = init.body as string;
      const envelope = url.endsWith("/get_recent_files")
        ? { ok: false, error: "invalid args `limit` for command `get_recent_files`: …" }
        : { ok: true, value: body === "" ? null : JSON.parse(body) };
      return new Response(JSON.stringify(envelope), { status: 200 });
    });
    vi.stubGlobal("fetch", fetch);
    const t = createWebTransport(TOKEN, "http://127.0.0.1:9");
    await expect(t.invoke("open_file", { path: "/ä b.md" })).resolves.toEqual({ path: "/ä b.md" });
    await expect(t.invoke("get_settings")).resolves.toBeNull();
    await expect(t.invoke("get_recent_files", { limit: -1 })).rejects.toMatch(
      /^invalid args `limit`/,
    );
    const [url, init] = fetch.mock.calls[0];
    expect(url).toBe("http://127.0.0.1:9/api/invoke/open_file");
    expect(init.method).toBe("POST");
    expect((init.headers as Record<string, string>)["X-Quiren-Token"]).toBe(TOKEN);
    // The host refuses a command body of any other type (a foreign page's form or text/plain).
    expect((init.headers as Record<string, string>)["Content-Type"]).toBe("application/json");
  });

  it("authorises the URLs the browser loads itself by a query parameter, not a cookie", () => {
    const t = createWebTransport(TOKEN);
    expect(t.resourceUrl?.("/_doc-image?path=%2Fa.png")).toBe(
      `/_doc-image?path=%2Fa.png&token=${TOKEN}`,
    );
    setTransport(t);
    expect(resolveImageUrl("/w/doc.md", "pics/a b.png")).toBe(
      `/_doc-image?path=%2Fw%2Fpics%2Fa%20b.png&token=${TOKEN}`,
    );
    // Remote and inline images never receive it.
    expect(resolveImageUrl("/w/doc.md", "https://example.com/a.png")).toBe(
      "https://example.com/a.png",
    );
    setTransport(null);
    expect(resolveImageUrl("/w/doc.md", "a.png")).toBe("/_doc-image?path=%2Fw%2Fa.png");
  });

  it("turns a refused request into a bridge failure, not an error reply", async () => {
    vi.stubGlobal("fetch", async () => new Response("no", { status: 403 }));
    await expect(createWebTransport(TOKEN).invoke("get_settings")).rejects.toBeInstanceOf(Error);
  });

  it("shares one event stream between listeners and skips undecodable frames", async () => {
    FakeEventSource.made = [];
    vi.stubGlobal("EventSource", FakeEventSource);
    const t = createWebTransport(TOKEN);
    const got: unknown[] = [];
    const stop = await t.listen("file_event", (p) => got.push(p));
    await t.listen("file_event", (p) => got.push(["second", p]));
    expect(FakeEventSource.made).toHaveLength(1);
    expect(FakeEventSource.made[0].url).toBe(`/api/events?token=${TOKEN}`);
    FakeEventSource.made[0].emit("file_event", '{"kind":"Removed","path":"/w/a.md"}');
    FakeEventSource.made[0].emit("file_event", "{broken");
    stop();
    FakeEventSource.made[0].emit("file_event", '{"kind":"Created","path":"/w/b.md"}');
    expect(got).toEqual([
      { kind: "Removed", path: "/w/a.md" },
      ["second", { kind: "Removed", path: "/w/a.md" }],
      ["second", { kind: "Created", path: "/w/b.md" }],
    ]);
  });

  it("has no file writing of its own, so the page falls back to a download", async () => {
    await expect(
      createWebTransport(TOKEN).shell.writeTextFile("/etc/x", "y"),
    ).rejects.toBeInstanceOf(Error);
  });
});

describe("choosing the transport", () => {
  it.each([
    ["the WebKit handler", "", true, "desktop"],
    ["the WebKit handler even with a token", `?token=${TOKEN}`, true, "desktop"],
    ["a token in the address", `?token=${TOKEN}`, false, "web"],
    ["a token that is not hex", "?token=<script>", false, null],
    ["nothing", "", false, null],
  ])("picks by %s", (_what, search, withHandler, kind) => {
    fakeWindow(search, withHandler ? { postMessage: async () => null } : undefined);
    expect(pickTransport()?.kind ?? null).toBe(kind);
  });

  it("installs the chosen transport for the whole page", () => {
    fakeWindow(`?token=${TOKEN}`);
    installTransport();
    expect(getTransport()?.kind).toBe("web");
    expect(webToken(`?token=${TOKEN}`)).toBe(TOKEN);
  });
});
