// The tabs of one quiren-web launch share one event stream: the Web Lock's holder opens it and
// passes events on over the channel; the next tab takes over when it closes; a refused stream
// turns into polling. Fakes stand in for the browser's lock manager, channel, EventSource and
// the poll request, so each step is checked in order.
import { describe, expect, it } from "vitest";
import {
  EventHub,
  type ChannelLike,
  type EventSourceLike,
  type LocksLike,
  type PolledEvents,
} from "../src/commands/shared-events";

const flush = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

// Web Locks: one holder at a time; the rest wait in order of asking.
class FakeLocks implements LocksLike {
  private held = false;
  private queue: (() => void)[] = [];
  request(_name: string, callback: () => Promise<void>): Promise<unknown> {
    return new Promise((resolve) => {
      const run = () => {
        this.held = true;
        void callback().then(() => {
          this.held = false;
          this.queue.shift()?.();
          resolve(undefined);
        });
      };
      if (this.held) this.queue.push(run);
      else run();
    });
  }
}

// BroadcastChannel: a message reaches every other open channel of the bus, never the sender.
class FakeBus {
  channels = new Set<ChannelLike>();
  open(): ChannelLike {
    const channel: ChannelLike = {
      onmessage: null,
      postMessage: (message) => {
        const copy = structuredClone(message);
        for (const other of this.channels)
          if (other !== channel) queueMicrotask(() => other.onmessage?.({ data: copy }));
      },
      close: () => this.channels.delete(channel),
    };
    this.channels.add(channel);
    return channel;
  }
}

class FakeSource implements EventSourceLike {
  readyState = 0;
  onerror: ((event: Event) => void) | null = null;
  onopen: ((event: Event) => void) | null = null;
  closed = false;
  listeners = new Map<string, ((e: { data: string; lastEventId?: string }) => void)[]>();
  addEventListener(name: string, cb: (e: { data: string; lastEventId?: string }) => void) {
    this.listeners.set(name, [...(this.listeners.get(name) ?? []), cb]);
  }
  // The server's answer came: the stream is open.
  open() {
    this.readyState = 1;
    this.onopen?.(new Event("open"));
  }
  emit(name: string, payload: unknown, id?: number) {
    for (const cb of this.listeners.get(name) ?? [])
      cb({ data: JSON.stringify(payload), lastEventId: id === undefined ? "" : String(id) });
  }
  refuse() {
    this.readyState = 2;
    this.onerror?.(new Event("error"));
  }
  close() {
    this.closed = true;
  }
}

// A world of tabs on one lock manager and one bus; each tab records what it was delivered.
function world() {
  const locks = new FakeLocks();
  const bus = new FakeBus();
  const sources: FakeSource[] = [];
  const polls: (number | undefined)[] = [];
  let serverLog: PolledEvents = { next: 0, missed: false, events: [] };
  const timers: (() => void)[] = [];
  const tab = (options: { shared?: boolean; streamRetryPolls?: number } = {}) => {
    const got: [string, unknown][] = [];
    const shared = options.shared ?? true;
    const hub = new EventHub(
      {
        openSource: () => {
          const s = new FakeSource();
          sources.push(s);
          return s;
        },
        poll: async (after) => {
          polls.push(after);
          if (after === undefined) return { next: serverLog.next, missed: false, events: [] };
          return { ...serverLog, events: serverLog.events.slice(after) };
        },
        locks: shared ? locks : undefined,
        channel: shared ? bus.open() : undefined,
        setTimer: (cb) => timers.push(cb),
        streamRetryPolls: options.streamRetryPolls,
        clearTimer: () => {},
      },
      (name, payload) => got.push([name, payload]),
    );
    return { hub, got };
  };
  const serverEmits = (event: string, data: unknown) => {
    serverLog = {
      next: serverLog.next + 1,
      missed: false,
      events: [...serverLog.events, { event, data }],
    };
  };
  // An event as the server sends it: into its log, and on every stream that is open, numbered.
  const live = (event: string, data: unknown) => {
    serverEmits(event, data);
    for (const s of sources)
      if (s.readyState === 1 && !s.closed) s.emit(event, data, serverLog.next);
  };
  const tick = async () => {
    for (const cb of timers.splice(0)) cb();
    await flush();
  };
  const lastSource = () => sources[sources.length - 1]!;
  return { tab, sources, polls, serverEmits, live, tick, lastSource };
}

const created = (path: string) => ({ kind: "Created", path });

describe("tabs sharing one event stream", () => {
  it("opens one stream for all tabs, and every tab gets each event once", async () => {
    const w = world();
    const tabs = [w.tab(), w.tab(), w.tab()];
    await flush();
    expect(tabs.map((t) => t.hub.role)).toEqual(["stream", "waiting", "waiting"]);
    // Each tab listens, the followers before and after the leader subscribes.
    tabs[1].hub.listen("file_event");
    tabs[0].hub.listen("file_event");
    tabs[2].hub.listen("file_event");
    tabs[2].hub.listen("search_matches");
    await flush();
    expect(w.sources).toHaveLength(1);
    w.sources[0].emit("file_event", created("/w/a.md"));
    w.sources[0].emit("search_matches", { id: 1, matches: [] });
    await flush();
    expect(tabs[0].got).toEqual([["file_event", created("/w/a.md")]]);
    expect(tabs[1].got).toEqual([["file_event", created("/w/a.md")]]);
    expect(tabs[2].got).toEqual([
      ["file_event", created("/w/a.md")],
      ["search_matches", { id: 1, matches: [] }],
    ]);
  });

  it("hands the stream to the next tab when the leader closes, and listening carries on", async () => {
    const w = world();
    const [a, b, c] = [w.tab(), w.tab(), w.tab()];
    for (const t of [a, b, c]) t.hub.listen("file_event");
    c.hub.listen("search_matches");
    await flush();
    a.hub.close();
    await flush();
    expect(w.sources[0].closed).toBe(true);
    expect([b.hub.role, c.hub.role]).toEqual(["stream", "waiting"]);
    expect(w.sources).toHaveLength(2);
    w.sources[1].emit("file_event", created("/w/b.md"));
    await flush();
    expect(a.got).toEqual([]);
    expect(b.got).toEqual([["file_event", created("/w/b.md")]]);
    expect(c.got).toEqual([["file_event", created("/w/b.md")]]);
    // A follower that asked for a name only the old leader knew still gets it from the new one.
    w.sources[1].emit("search_matches", { id: 2 });
    await flush();
    expect(c.got.at(-1)).toEqual(["search_matches", { id: 2 }]);
  });

  it("asks for events every few seconds when the server refuses a stream, from then on, each once", async () => {
    const w = world();
    const [a, b] = [w.tab(), w.tab()];
    a.hub.listen("file_event");
    b.hub.listen("file_event");
    await flush();
    w.serverEmits("file_event", created("/w/before.md")); // happened before: not news
    w.sources[0].refuse();
    await flush();
    expect(a.hub.role).toBe("polling");
    expect(w.sources[0].closed).toBe(true);
    expect(w.polls).toEqual([undefined]); // first: where to start
    w.serverEmits("file_event", created("/w/x.md"));
    w.serverEmits("other", 1);
    await w.tick();
    await w.tick(); // nothing new the second time
    expect(w.polls).toEqual([undefined, 1, 3]);
    expect(a.got).toEqual([["file_event", created("/w/x.md")]]);
    expect(b.got).toEqual([["file_event", created("/w/x.md")]]);
    // A stream that drops and reconnects by itself (not closed) is not a refusal.
    const c = world();
    const t = c.tab();
    await flush();
    c.sources[0].readyState = 0;
    c.sources[0].onerror?.(new Event("error"));
    expect(t.hub.role).toBe("stream");
  });

  it("keeps a stream of its own where the browser has no Web Locks or BroadcastChannel", async () => {
    const w = world();
    const [a, b] = [w.tab({ shared: false }), w.tab({ shared: false })];
    a.hub.listen("file_event");
    b.hub.listen("file_event");
    expect([a.hub.role, b.hub.role]).toEqual(["stream", "stream"]);
    expect(w.sources).toHaveLength(2);
    w.sources[1].emit("file_event", created("/w/c.md"));
    await flush();
    expect(a.got).toEqual([]);
    expect(b.got).toEqual([["file_event", created("/w/c.md")]]);
  });

  it("a new leader asks for what happened while no stream was open, and passes nothing twice", async () => {
    const w = world();
    const [a, b, c] = [w.tab(), w.tab(), w.tab()];
    for (const t of [a, b, c]) t.hub.listen("file_event");
    await flush();
    w.lastSource().open();
    await flush();
    expect(w.polls).toEqual([undefined]); // where the first stream starts
    w.live("file_event", created("/w/1.md"));
    await flush();

    // The leader's tab closes; events come while no tab has a stream.
    a.hub.close();
    await flush();
    expect(b.hub.role).toBe("stream");
    w.live("file_event", created("/w/2.md"));
    w.live("file_event", created("/w/3.md"));
    // The new stream opens and brings event 4 before the catch-up answer is in; then 3 again
    // (a reconnect may repeat what the log gave).
    const second = w.lastSource();
    second.open();
    w.live("file_event", created("/w/4.md"));
    second.emit("file_event", created("/w/3.md"), 3);
    await flush();
    expect(w.polls).toEqual([undefined, 1]); // from the last event the follower saw
    w.live("file_event", created("/w/5.md"));
    await flush();

    const paths = (t: { got: [string, unknown][] }) =>
      t.got.map(([, p]) => (p as { path: string }).path);
    const all = ["/w/1.md", "/w/2.md", "/w/3.md", "/w/4.md", "/w/5.md"];
    expect(paths(b)).toEqual(all);
    expect(paths(c)).toEqual(all);
    expect(paths(a)).toEqual(["/w/1.md"]);
  });

  it("a follower that saw no event yet still catches up from where the stream was", async () => {
    const w = world();
    w.serverEmits("file_event", created("/w/old.md")); // before any tab: not news
    const [a, b] = [w.tab(), w.tab()];
    a.hub.listen("search_matches");
    b.hub.listen("file_event");
    await flush();
    w.lastSource().open();
    await flush();
    a.hub.close();
    await flush();
    w.live("file_event", created("/w/meanwhile.md"));
    w.lastSource().open();
    await flush();
    expect(w.polls).toEqual([undefined, 1]);
    expect(b.got).toEqual([["file_event", created("/w/meanwhile.md")]]);
  });

  it("a poller tries for a stream again, catches up from its last number, and polls on if refused", async () => {
    const w = world();
    const [a, b] = [w.tab({ streamRetryPolls: 2 }), w.tab()];
    a.hub.listen("file_event");
    b.hub.listen("file_event");
    await flush();
    w.lastSource().refuse();
    await flush();
    expect(a.hub.role).toBe("polling");
    w.live("file_event", created("/w/p1.md"));
    await w.tick(); // second poll: the retry is due
    expect(a.hub.role).toBe("stream");
    expect(w.sources).toHaveLength(2);
    // Refused again: polling on from the last number, nothing lost or repeated.
    w.live("file_event", created("/w/p2.md"));
    w.lastSource().refuse();
    await flush();
    expect(a.hub.role).toBe("polling");
    await w.tick(); // the retry is due again
    expect(a.hub.role).toBe("stream");
    w.live("file_event", created("/w/p3.md"));
    w.lastSource().open();
    await flush();
    w.live("file_event", created("/w/p4.md"));
    await flush();
    // Where polling starts, then from the last number each time: the stream's catch-up too.
    expect(w.polls).toEqual([undefined, 0, 1, 2, 2]);
    const expected = ["/w/p1.md", "/w/p2.md", "/w/p3.md", "/w/p4.md"].map((p) => [
      "file_event",
      created(p),
    ]);
    expect(a.got).toEqual(expected);
    expect(b.got).toEqual(expected);
  });
});
