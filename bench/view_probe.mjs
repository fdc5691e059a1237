// Opens large documents in quiren-web from headless Chromium and measures what a reader feels.
//
//   node bench/view_probe.mjs
//
// Reads one request per line on standard input, {"url": page URL, "path": ..., "ready": CSS
// selector}, and answers
// each with one JSON line:
//   first_paint_ms     click on the document's card in the tree → the first frame showing the view
//                      (the selector present, one animation frame, then a task after that frame)
//   longest_task_ms    the longest main-thread task from the click until the page had been idle
//                      for a second (how long opening blocked the page at most)
//   settled_ms         click → the last of those tasks ended
//   complete_ms        click → the whole document is in the sheet and its reading position is
//                      back (the sheet no longer aria-busy); the scroll below waits for it, so
//                      that it runs over all of the document, not over what has arrived so far
//   scroll_worst_frame_ms, scroll_mean_frame_ms
//                      frame intervals while the view is scrolled from top to bottom in 60 steps,
//                      one step per frame
//   scroll_longest_task_ms
//                      the longest main-thread task during that scroll (0 when none passed 50 ms,
//                      the shortest task the browser reports)
//   js_heap_bytes      JSHeapUsedSize after a garbage collection (CDP Performance.getMetrics)
//   dom_nodes          DOM nodes alive at that point, in the document or not (CDP's count: a
//                      view that keeps parked parts of a document out of the page still holds them)
//   page_elements      elements in the document at that point (what style, layout and paint see)
// Every request gets a fresh browser context, so nothing carries over between runs.
import { createRequire } from "node:module";
import { dirname } from "node:path";
import readline from "node:readline";

const require = createRequire(new URL("../ui/package.json", import.meta.url));
const { chromium } = require("playwright-core");

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--js-flags=--expose-gc"],
});

async function measure({ url, path, ready }) {
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  try {
    const page = await context.newPage();
    page.setDefaultTimeout(300000);
    const errors = [];
    page.on("pageerror", (e) => errors.push(e.message));
    await page.goto(url);
    await page.waitForFunction(() => !document.querySelector(".loading-screen") && document.querySelector(".file-tree"));
    // Unfold the folder that holds the document; the tree starts folded.
    const folder = dirname(path);
    const row = page.locator(`.tree-row[title="${folder}"]`);
    if ((await row.getAttribute("aria-expanded")) !== "true") await row.click();
    await page.locator(`.file-card[title="${path}"]`).waitFor();
    // The welcome document is open: let its start-up work finish before the clock starts.
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 300))));

    const opened = await page.evaluate(
      ([p, sel]) =>
        new Promise((resolve, reject) => {
          const tasks = [];
          const observer = new PerformanceObserver((list) => {
            for (const e of list.getEntries()) tasks.push({ start: e.startTime, end: e.startTime + e.duration });
          });
          observer.observe({ type: "longtask" });
          const card = document.querySelector(`.file-card[title="${CSS.escape(p)}"]`);
          const start = performance.now();
          let painted = null;
          const onPainted = () => {
            painted = performance.now() - start;
            // Settled: no long task for a second.
            let lastSeen = performance.now();
            let count = -1;
            const poll = setInterval(() => {
              if (tasks.length !== count) {
                count = tasks.length;
                lastSeen = performance.now();
              } else if (performance.now() - lastSeen > 1000) {
                clearInterval(poll);
                observer.disconnect();
                const mine = tasks.filter((t) => t.end >= start);
                resolve({
                  start,
                  first_paint_ms: painted,
                  longest_task_ms: Math.max(0, ...mine.map((t) => t.end - Math.max(t.start, start))),
                  settled_ms: Math.max(painted, ...mine.map((t) => t.end - start)),
                });
              }
            }, 50);
          };
          // The welcome document may be of the same kind: only a new element of the view counts,
          // and only once the sheet names the clicked document (the welcome view may redraw
          // while a large document is still being read).
          const before = new Set(document.querySelectorAll(sel));
          const name = p.split("/").pop();
          const check = () => {
            if (document.querySelector(".breadcrumbs .crumb.last")?.textContent?.trim() !== name) return false;
            if (![...document.querySelectorAll(sel)].some((el) => !before.has(el))) return false;
            mutations.disconnect();
            requestAnimationFrame(() => setTimeout(onPainted, 0));
            return true;
          };
          const mutations = new MutationObserver(check);
          // The breadcrumb may change only its text after the rows are in, so text changes count too.
          mutations.observe(document.body, { childList: true, subtree: true, characterData: true });
          card.click();
          check();
          setTimeout(() => reject(new Error(`no ${sel} within 240 s`)), 240000);
        }),
      [path, ready],
    );

    // A long Markdown body arrives in slices after its first screen: the sheet says it is busy
    // until all of it is in and the reading position is back.
    const complete_ms = await page.evaluate(
      (since) =>
        new Promise((resolve, reject) => {
          const until = performance.now() + 240000;
          const poll = () => {
            const sheet = document.querySelector(".content-sheet");
            if (sheet && sheet.getAttribute("aria-busy") !== "true") resolve(performance.now() - since);
            else if (performance.now() > until) reject(new Error("the sheet stayed busy for 240 s"));
            else setTimeout(poll, 50);
          };
          poll();
        }),
      opened.start,
    );

    // Scroll the view's own scroller (the table scrolls inside itself) from top to bottom.
    const scroll = await page.evaluate(
      () =>
        new Promise((resolve) => {
          let longest = 0;
          const tasks = new PerformanceObserver((list) => {
            for (const e of list.getEntries()) longest = Math.max(longest, e.duration);
          });
          tasks.observe({ type: "longtask" });
          const table = document.querySelector(".csv-viewer");
          const el = table && table.scrollHeight > table.clientHeight ? table : document.querySelector(".content-sheet");
          const range = el.scrollHeight - el.clientHeight;
          const steps = 60;
          const gaps = [];
          let last = null;
          let i = 0;
          const frame = (now) => {
            if (last !== null) gaps.push(now - last);
            last = now;
            if (i > steps) {
              // Entries are delivered after the task that ends; give the last one a turn.
              setTimeout(() => {
                for (const e of tasks.takeRecords()) longest = Math.max(longest, e.duration);
                tasks.disconnect();
                const mean = gaps.reduce((a, b) => a + b, 0) / gaps.length;
                resolve({ worst: Math.max(...gaps), mean, range, longest });
              }, 100);
              return;
            }
            el.scrollTop = (range * i++) / steps;
            requestAnimationFrame(frame);
          };
          requestAnimationFrame(frame);
        }),
    );

    const cdp = await context.newCDPSession(page);
    await cdp.send("HeapProfiler.collectGarbage");
    await cdp.send("Performance.enable");
    const { metrics } = await cdp.send("Performance.getMetrics");
    const metric = (name) => metrics.find((m) => m.name === name)?.value ?? null;
    const page_elements = await page.evaluate(() => document.getElementsByTagName("*").length);
    const { start: _start, ...figures } = opened;
    return {
      ...figures,
      complete_ms,
      scroll_worst_frame_ms: scroll.worst,
      scroll_mean_frame_ms: scroll.mean,
      scroll_longest_task_ms: scroll.longest,
      scroll_range_px: scroll.range,
      js_heap_bytes: metric("JSHeapUsedSize"),
      dom_nodes: metric("Nodes"),
      page_elements,
      page_errors: errors,
    };
  } finally {
    await context.close();
  }
}

const lines = readline.createInterface({ input: process.stdin });
for await (const line of lines) {
  if (!line.trim()) continue;
  let answer;
  try {
    answer = await measure(JSON.parse(line));
  } catch (e) {
    answer = { error: String(e.message ?? e).split("\n")[0] };
  }
  process.stdout.write(JSON.stringify(answer) + "\n");
}
await browser.close();
