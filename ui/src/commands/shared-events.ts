// One event stream for all the tabs of a quiren-web page, instead of one each.
//
// quiren-web gives out a handful of event streams (each is a connection held open, and a
// browser opens only six connections to a host at once), so every tab holding its own would make
// the seventh tab wait for ever. The tabs of one launch elect a leader with a Web Lock: the tab
// holding the lock opens the stream and passes each event on to the others over a
// BroadcastChannel; when it closes, the browser hands the lock to the next tab, which opens its
// own. If the server refuses the stream (it is serving as many as it will), the leader asks for
// the events every few seconds instead (`/api/events?poll`). Where the browser has no Web Locks
// or BroadcastChannel, a tab simply keeps its own stream.
//
// Every dependency comes in through `EventHubDeps`, so the election and the fallback are tested
// without a browser.

export interface EventSourceLike {
  readonly readyState: number; // 2: closed for good (EventSource.CLOSED)
  addEventListener(name: string, callback: (event: { data: string }) => void): void;
  onerror: ((event: Event) => void) | null;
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
  setTimer?: (callback: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
}

type Message =
  | { kind: "event"; name: string; payload: unknown }
  | { kind: "listen"; name: string }
  | { kind: "leader" };

export const POLL_MS = 3000;
const CLOSED = 2;

export type EventHubRole = "waiting" | "stream" | "polling" | "closed";

export class EventHub {
  // Names this tab listens for; as leader, also every name another tab asked for.
  private readonly ownNames = new Set<string>();
  private readonly streamNames = new Set<string>();
  private source: EventSourceLike | null = null;
  private pollTimer: unknown = null;
  private cursor: number | undefined;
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
    this.currentRole = "stream";
    this.source = this.deps.openSource();
    this.source.onerror = () => {
      // A refusal (or any answer that is not a stream) closes the source for good; a dropped
      // connection leaves it reconnecting by itself.
      if (this.source && this.source.readyState === CLOSED && this.currentRole === "stream")
        this.startPolling();
    };
    for (const name of this.ownNames) this.subscribe(name);
    // Tabs that asked before there was a leader ask again.
    this.deps.channel?.postMessage({ kind: "leader" } satisfies Message);
  }

  private subscribe(name: string): void {
    if (this.streamNames.has(name)) return;
    this.streamNames.add(name);
    this.source?.addEventListener(name, (e) => {
      let payload: unknown;
      try {
        payload = JSON.parse(e.data);
      } catch {
        return;
      }
      this.pass(name, payload);
    });
  }

  private pass(name: string, payload: unknown): void {
    if (this.ownNames.has(name)) this.deliver(name, payload);
    this.deps.channel?.postMessage({ kind: "event", name, payload } satisfies Message);
  }

  private onMessage(message: Message): void {
    if (!message || typeof message !== "object" || this.currentRole === "closed") return;
    if (message.kind === "event") {
      if (!this.isLeader() && this.ownNames.has(message.name))
        this.deliver(message.name, message.payload);
    } else if (message.kind === "listen") {
      if (this.isLeader()) this.subscribe(message.name);
    } else if (message.kind === "leader") {
      if (!this.isLeader())
        for (const name of this.ownNames)
          this.deps.channel?.postMessage({ kind: "listen", name } satisfies Message);
    }
  }

  private startPolling(): void {
    this.source?.close();
    this.source = null;
    this.currentRole = "polling";
    this.cursor = undefined;
    void this.pollOnce();
  }

  private async pollOnce(): Promise<void> {
    this.pollTimer = null;
    try {
      const got = await this.deps.poll(this.cursor);
      if (this.currentRole !== "polling") return;
      // Every event goes to the other tabs, whatever this one listens for: they may listen for
      // names this tab never heard of.
      if (this.cursor !== undefined) for (const e of got.events) this.pass(e.event, e.data);
      this.cursor = got.next;
    } catch {
      // The server is busy or gone for a moment: ask again next time.
    }
    if (this.currentRole === "polling")
      this.pollTimer = this.setTimer(() => void this.pollOnce(), this.deps.pollMs ?? POLL_MS);
  }

  private setTimer(callback: () => void, ms: number): unknown {
    return (this.deps.setTimer ?? ((cb, t) => setTimeout(cb, t)))(callback, ms);
  }

  private clearTimer(handle: unknown): void {
    (this.deps.clearTimer ?? ((h) => clearTimeout(h as ReturnType<typeof setTimeout>)))(handle);
  }
}
