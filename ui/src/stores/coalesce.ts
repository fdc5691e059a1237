// Folds a burst of requests into as few runs as possible: requests that arrive before a run
// starts share it, and requests that arrive while one runs share exactly one follow-up run, so
// nothing that happened during a run is missed and a thousand events cost at most two runs.
export function coalesced(run: () => Promise<void>, delayMs: number): () => Promise<void> {
  let next: { promise: Promise<void>; resolve: () => void } | null = null;
  let running = false;

  const schedule = () => setTimeout(start, delayMs);

  async function start(): Promise<void> {
    const job = next!;
    next = null;
    running = true;
    try {
      await run();
    } catch {
      // A failed run still settles everyone waiting on it.
    } finally {
      running = false;
      job.resolve();
      if (next) schedule();
    }
  }

  return () => {
    if (next) return next.promise;
    let resolve!: () => void;
    const promise = new Promise<void>((r) => (resolve = r));
    next = { promise, resolve };
    if (!running) schedule();
    return promise;
  };
}
