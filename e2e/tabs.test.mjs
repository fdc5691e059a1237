// Many tabs of one quiren-web page in one browser: they all load, share a single event stream
// (the server gives out only a few, and the browser opens only six connections to a host), and
// every tab's tree follows the workspace — also after the tab holding the stream is closed, and
// when the server has no stream left to give and the tabs must ask for news instead.
import { test } from "node:test";
import assert from "node:assert/strict";
import http from "node:http";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { withWeb } from "./web-harness.mjs";

const TIMEOUT = 20000;

/** Opens the workspace folder in the tab's tree. */
async function expand(page, folder) {
  const row = page.locator(`.file-tree .tree-row[title="${folder}"]`);
  await row.waitFor({ timeout: TIMEOUT });
  if ((await row.getAttribute("aria-expanded")) !== "true") await row.click();
}

async function waitForCard(page, path) {
  await page.waitForFunction(
    (p) => [...document.querySelectorAll(".file-tree .file-card")].some((c) => c.getAttribute("title") === p),
    path, { timeout: TIMEOUT });
}

/** Opens `count` more tabs of the page, each loaded to the main layout with its tree showing `shown`. */
async function openTabs(app, count, shown) {
  const pages = [];
  for (let i = 0; i < count; i++) {
    const page = await app.context.newPage();
    page.on("pageerror", (e) => app.problems.push(`tab ${i}: page error: ${e.message}`));
    await page.goto(app.pageUrl);
    await page.waitForFunction(() => window.__quirenTransport === "web");
    await page.waitForFunction(() => !document.querySelector(".loading-screen"), null, { timeout: TIMEOUT });
    await expand(page, app.workspace);
    await waitForCard(page, shown);
    pages.push(page);
  }
  return pages;
}

/** Counts the event streams the browser asks for (polls are not streams). */
function countStreams(context) {
  const streams = [];
  context.on("request", (r) => {
    const url = new URL(r.url());
    if (url.pathname === "/api/events" && !url.searchParams.has("poll")) streams.push(r.url());
  });
  return streams;
}

test("ten tabs share one event stream, and each tab's tree shows a new file", async () => {
  await withWeb({ name: "tabs", files: { "a.md": "# A\n" } }, async (app) => {
    const streams = countStreams(app.context);
    const first = join(app.workspace, "a.md");
    await app.open();
    await expand(app.page, app.workspace);
    await waitForCard(app.page, first);
    const tabs = [app.page, ...(await openTabs(app, 9, first))];
    assert.equal(tabs.length, 10);
    assert.equal(streams.length, 1, `streams asked for: ${streams.length}`);

    const second = join(app.workspace, "b.md");
    writeFileSync(second, "# B\n");
    for (const tab of tabs) await waitForCard(tab, second);

    // The tab holding the stream goes; another takes it over, and the rest still follow.
    await tabs[0].close();
    const third = join(app.workspace, "c.md");
    // Let the next tab open its stream before the file appears.
    for (let i = 0; i < 50 && streams.length < 2; i++) await new Promise((r) => setTimeout(r, 100));
    assert.equal(streams.length, 2);
    writeFileSync(third, "# C\n");
    for (const tab of tabs.slice(1)) await waitForCard(tab, third);
    await tabs[1].screenshot({ path: join(process.env.QUIREN_E2E_OUT, "tabs-shared-stream.png") });
    app.assertNoProblems();
  });
});

test("a file made while no tab holds the stream still reaches every tab", async () => {
  await withWeb({ name: "tabs-handover", files: { "a.md": "# A\n" } }, async (app) => {
    const streams = countStreams(app.context);
    const first = join(app.workspace, "a.md");
    await app.open();
    await expand(app.page, app.workspace);
    await waitForCard(app.page, first);
    const tabs = [app.page, ...(await openTabs(app, 2, first))];
    const second = join(app.workspace, "b.md");
    writeFileSync(second, "# B\n"); // an event every tab has seen, with its number
    for (const tab of tabs) await waitForCard(tab, second);

    // The next stream is slow to come (as on a busy machine): the file appears in between,
    // while no tab has a stream, and the new leader must ask for it.
    let release;
    const gate = new Promise((r) => (release = r));
    await app.context.route(
      (url) => url.pathname === "/api/events" && !url.searchParams.has("poll"),
      async (route) => {
        await gate;
        await route.continue();
      },
    );
    await tabs[0].close();
    for (let i = 0; i < 50 && streams.length < 2; i++) await new Promise((r) => setTimeout(r, 100));
    assert.equal(streams.length, 2, "the next tab asks for a stream");
    const gap = join(app.workspace, "gap.md");
    writeFileSync(gap, "# Gap\n");
    await new Promise((r) => setTimeout(r, 1500)); // the watcher has told the server by now
    release();
    for (const tab of tabs.slice(1)) await waitForCard(tab, gap);
    app.assertNoProblems();
  });
});

test("tabs refused a stream by a busy server still follow the workspace, by asking", async () => {
  await withWeb({ name: "tabs-polling", files: { "a.md": "# A\n" } }, async (app) => {
    // Other clients hold every stream the server gives out.
    const held = [];
    for (let i = 0; i < 6; i++) {
      held.push(await new Promise((resolve, reject) => {
        const req = http.get(`${app.origin}/api/events?token=${app.token}`, { agent: false }, (res) => {
          assert.equal(res.statusCode, 200);
          resolve(req);
        });
        req.on("error", reject);
      }));
    }
    try {
      const polls = [];
      app.context.on("request", (r) => {
        if (r.url().includes("/api/events?poll")) polls.push(r.url());
      });
      const first = join(app.workspace, "a.md");
      await app.open();
      await expand(app.page, app.workspace);
      await waitForCard(app.page, first);
      const tabs = [app.page, ...(await openTabs(app, 2, first))];
      const later = join(app.workspace, "later.md");
      writeFileSync(later, "# Later\n");
      for (const tab of tabs) await waitForCard(tab, later);
      assert.ok(polls.length >= 2, `polls: ${polls.length}`);
      // The refusal shows in the console as a failed request, and that is all.
      app.assertNoProblems(["503"]);
    } finally {
      for (const req of held) req.destroy();
    }
  });
});
