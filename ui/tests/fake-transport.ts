// A scripted stand-in for the host: each command answers from a handler, and every call is
// recorded so tests can check what reached the back end.
import { setTransport, type Transport } from "../src/commands/transport";

export type Handler = (args: Record<string, unknown> | undefined) => unknown;

export interface FakeHost {
  calls: { name: string; args: Record<string, unknown> | undefined }[];
  handlers: Record<string, Handler>;
  callsTo(name: string): (Record<string, unknown> | undefined)[];
}

// A handler that throws a string produces an error reply; one that throws an Error, a bridge failure.
export function installFakeHost(handlers: Record<string, Handler> = {}): FakeHost {
  const host: FakeHost = {
    calls: [],
    handlers,
    callsTo: (name) => host.calls.filter((c) => c.name === name).map((c) => c.args),
  };
  const transport: Transport = {
    kind: "web",
    async invoke(name, args) {
      host.calls.push({ name, args: args ? structuredClone(args) : args });
      const handler = host.handlers[name];
      if (!handler) throw new Error(`no handler for ${name}`);
      return handler(args);
    },
    async listen() {
      return () => {};
    },
    shell: {} as Transport["shell"],
  };
  setTransport(transport);
  return host;
}

export function installMemoryStorage(): Map<string, string> {
  const data = new Map<string, string>();
  (globalThis as any).localStorage = {
    getItem: (k: string) => data.get(k) ?? null,
    setItem: (k: string, v: string) => void data.set(k, v),
    removeItem: (k: string) => void data.delete(k),
    clear: () => data.clear(),
    key: (i: number) => [...data.keys()][i] ?? null,
    get length() {
      return data.size;
    },
  };
  return data;
}
