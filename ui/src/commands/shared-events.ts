// One event stream for all the tabs of a quiren-web page, instead of one each.
//
// quiren-web gives out a handful of event streams (each is a connection held open, and a
// browser opens only six connections to a host at once), so every tab holding its own would make
// the seventh tab wait for ever. The tabs of one launch elect a leader with a Web Lock: the tab
// holding the lock opens the stream and passes each event on to the others over a
// BroadcastChannel; when it closes, the browser hands the lock to the next tab, which opens its
// own. If the server refuses the stream (it is serving as many as it will), the leader asks for
// the events every few seconds instead (`/api/events?poll`), and tries for a stream again now
// and then. Where the browser has no Web Locks or BroadcastChannel, a tab simply keeps its own
// stream.
//
// Events are numbered by the server (the stream's `id:` lines; a poll's answer counts up to its
// `next`), and every tab remembers the last number it saw. A leader that opens a stream (a new
// leader after the last one's tab closed, a stream that reconnected, a poller trying a stream
// again) first asks for the events after that number, so nothing that happened while no stream
// was open is lost; events the stream brings meanwhile wait, and none is passed on twice.
//
// Every dependency comes in through `EventHubDeps`, so the election and the fallback are tested
// without a browser.

export interface EventSourceLike {
  readonly readyState: number; // 2: closed for good (EventSource.CLOSED)
  addEventListener(
    name: string,
    callback: (event: { data: string; lastEventId?: string }) => void,
  ): void;
  onerror: ((event: Event) => void) | null;
  onopen?: ((event: Event) => void) | null;
  close(): void;
}

export interface ChannelLike {
  postMessage(message: unknown): void;
  onmessage: ((event: { data: unknown }) => void) | null;
  close(): void;
}

export interface LocksLike {
  // Web Locks: `callback` runs once the lock is this tab's; it is held until the promise the
  // callback returns settles (or the tab goes away).
  request(name: string, callback: () => Promise<void>): Promise<unknown>;
}

export interface PolledEvents {
  next: number;
  missed: boolean;
  events: { event: string; data: unknown }[];
}

export interface EventHubDeps {
  openSource(): EventSourceLike;
  // The events after number `after` (none: only the number to start from).
  poll(after?: number): Promise<PolledEvents>;
  locks?: LocksLike;
  channel?: ChannelLike;
  lockName?: string;
  pollMs?: number;
  // Polls a leader makes before it tries for a stream again.
  streamRetryPolls?: number;
  setTimer?: (callback: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
}

type Message =
  | { kind: "event"; name: string; payload: unknown; id?: number }
  | { kind: "listen"; name: string }
  | { kind: "leader" }
  | { kind: "position"; id: number };

type Numbered = { name: string; payload: unknown; id: number | undefined };

export const POLL_MS = 3000;
// About half a minute of polling between tries for a stream.
export const STREAM_RETRY_POLLS = 10;
const CLOSED = 2;

export type EventHubRole = "waiting" | "stream" | "polling" | "closed";

export class EventHub {
  // Names this tab listens for; as leader, also every name another tab asked for.
  private readonly ownNames = new Set<string>();
  private readonly streamNames = new Set<string>();
  private source: EventSourceLike | null = null;
  private pollTimer: unknown = null;
  private pollsSinceStream = 0;
  // The number of the last event this tab saw (as leader or from the leader).
  private lastId: number | undefined;
  // Stream events held back while a new stream catches up on what it missed.
  private held: Numbered[] | null = null;
  private releaseLock: (() => void) | null = null;
  private currentRole: EventHubRole = "waiting";

  constructor(
    private readonly deps: EventHubDeps,
    private readonly deliver: (name: string, payload: unknown) => void,
  ) {
    const { locks, channel } = deps;
    if (!locks || !channel) {
      this.lead();
      return;
    }
    channel.onmessage = (e) => this.onMessage(e.data as Message);
    void locks
      .request(deps.lockName ?? "quiren-events", () => {
        if (this.currentRole === "closed") return Promise.resolve();
        this.lead();
        return new Promise<void>((resolve) => (this.releaseLock = resolve));
      })
      .catch(() => {
        // No lock after all (the tab is going away, or the browser refused): keep a stream.
        if (this.currentRole === "waiting") this.lead();
      });
  }

  get role(): EventHubRole {
    return this.currentRole;
  }

  // This tab wants events named `name` (delivered through the constructor's `deliver`).
  listen(name: string): void {
    if (this.ownNames.has(name)) return;
    this.ownNames.add(name);
    if (this.isLeader()) this.subscribe(name);
    else this.deps.channel?.postMessage({ kind: "listen", name } satisfies Message);
  }

  close(): void {
    this.currentRole = "closed";
    this.source?.close();
    this.source = null;
    if (this.pollTimer !== null) this.clearTimer(this.pollTimer);
    this.pollTimer = null;
    this.releaseLock?.();
    this.releaseLock = null;
    if (this.deps.channel) {
      this.deps.channel.onmessage = null;
      this.deps.channel.close();
    }
  }

  private isLeader(): boolean {
    return this.currentRole === "stream" || this.currentRole === "polling";
  }

  private lead(): void {
    this.openStream();
    // Tabs that asked before there was a leader ask again.
    this.deps.channel?.postMessage({ kind: "leader" } satisfies Message);
  }

  private openStream(): void {
    this.currentRole = "stream";
    const source = this.deps.openSource();
    this.source = source;
    source.onerror = () => {
      // A refusal (or any answer that is not a stream) closes the source for good; a dropped
      // connection leaves it reconnecting by itself.
      if (this.source === source && source.readyState === CLOSED && this.currentRole === "stream")
        this.startPolling();
    };
    // Opened (or opened again after a drop): what happened since the last event seen comes
    // first, from the log, before anything the stream brings.
    source.onopen = () => {
      if (this.source === source) void this.catchUp(source);
    };
    // Every name any tab asked for so far, on the new source too.
    for (const name of this.ownNames) this.streamNames.add(name);
    for (const name of this.streamNames) this.listenOn(source, name);
  }

  private async catchUp(source: EventSourceLike): Promise<void> {
    this.held ??= [];
    const before = this.lastId;
    try {
      const got = await this.deps.poll(before);
      if (this.source !== source) return;
      if (before === undefined) {
        // Nothing seen before this stream: the answer only says where it starts. Events it
        // brought meanwhile count from the first of them.
        const first = this.held.find((e) => e.id !== undefined)?.id;
        this.lastId = first !== undefined ? Math.min(got.next, first - 1) : got.next;
      } else {
        this.passPolled(got);
      }
    } catch {
      // The log is out of reach for now: carry on with the stream alone.
    }
    if (this.source !== source) return;
    const held = this.held ?? [];
    this.held = null;
    for (const e of held) this.pass(e.name, e.payload, e.id);
    if (this.lastId !== undefined)
      this.deps.channel?.postMessage({ kind: "position", id: this.lastId } satisfies Message);
  }

  // A poll's events, numbered: they are the latest ones, up to `next`.
  private passPolled(got: PolledEvents): void {
    // A number beyond the server's last is not this launch's: start again from its count.
    if (got.missed && this.lastId !== undefined && got.next < this.lastId) this.lastId = got.next;
    if (this.lastId !== undefined)
      got.events.forEach((e, i) =>
        this.pass(e.event, e.data, got.next - (got.events.length - 1 - i)),
      );
    if (this.lastId === undefined || got.next > this.lastId) this.lastId = got.next;
  }

  private subscribe(name: string): void {
    if (this.streamNames.has(name)) return;
    this.streamNames.add(name);
    if (this.source) this.listenOn(this.source, name);
  }

  private listenOn(source: EventSourceLike, name: string): void {
    source.addEventListener(name, (e) => {
      if (this.source !== source) return;
      let payload: unknown;
      try {
        payload = JSON.parse(e.data);
      } catch {
        return;
      }
      const id = e.lastEventId ? Number(e.lastEventId) : NaN;
      const event = { name, payload, id: Number.isSafeInteger(id) ? id : undefined };
      if (this.held) this.held.push(event);
      else this.pass(event.name, event.payload, event.id);
    });
  }

  // Delivers an event here and passes it to the other tabs, unless its number says it was
  // seen already.
  private pass(name: string, payload: unknown, id: number | undefined): void {
    if (id !== undefined) {
      if (this.lastId !== undefined && id <= this.lastId) return;
      this.lastId = id;
    }
    if (this.ownNames.has(name)) this.deliver(name, payload);
    this.deps.channel?.postMessage({ kind: "event", name, payload, id } satisfies Message);
  }

  private noteId(id: unknown): void {
    if (typeof id === "number" && (this.lastId === undefined || id > this.lastId)) this.lastId = id;
  }

  private onMessage(message: Message): void {
    if (!message || typeof message !== "object" || this.currentRole === "closed") return;
    if (message.kind === "event") {
      if (this.isLeader()) return;
      this.noteId(message.id);
      if (this.ownNames.has(message.name)) this.deliver(message.name, message.payload);
    } else if (message.kind === "position") {
      if (!this.isLeader()) this.noteId(message.id);
    } else if (message.kind === "listen") {
      if (!this.isLeader()) return;
      this.subscribe(message.name);
      // A tab that starts listening learns where the events are, in case it leads next.
      if (this.lastId !== undefined)
        this.deps.channel?.postMessage({ kind: "position", id: this.lastId } satisfies Message);
    } else if (message.kind === "leader") {
      if (!this.isLeader())
        for (const name of this.ownNames)
          this.deps.channel?.postMessage({ kind: "listen", name } satisfies Message);
    }
  }

  private startPolling(): void {
    this.source?.close();
    this.source = null;
    this.held = null;
    this.currentRole = "polling";
    this.pollsSinceStream = 0;
    void this.pollOnce();
  }

  private async pollOnce(): Promise<void> {
    this.pollTimer = null;
    try {
      // From the last event seen (a stream's or another leader's), so none is lost in between.
      const got = await this.deps.poll(this.lastId);
      if (this.currentRole !== "polling") return;
      // Every event goes to the other tabs, whatever this one listens for: they may listen for
      // names this tab never heard of.
      this.passPolled(got);
    } catch {
      // The server is busy or gone for a moment: ask again next time.
    }
    if (this.currentRole !== "polling") return;
    // The pages that held the streams may have gone since: try for one again now and then.
    if (++this.pollsSinceStream >= (this.deps.streamRetryPolls ?? STREAM_RETRY_POLLS)) {
      this.openStream();
      return;
    }
    this.pollTimer = this.setTimer(() => void this.pollOnce(), this.deps.pollMs ?? POLL_MS);
  }

  private setTimer(callback: () => void, ms: number): unknown {
    return (this.deps.setTimer ?? ((cb, t) => setTimeout(cb, t)))(callback, ms);
  }

  private clearTimer(handle: unknown): void {
    (this.deps.clearTimer ?? ((h) => clearTimeout(h as ReturnType<typeof setTimeout>)))(handle);
  }
}
