// Scripted look at the viewers' behaviour in Chromium: node dev/check-interactions.mjs
import { chromium } from "playwright-core";
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: [
    "--headless",
    "--no-sandbox",
    "--disable-gpu",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ],
});
const results = [];
const check = (name, ok, detail) =>
  results.push(
    `${ok ? "PASS" : "FAIL"} ${name}${detail !== undefined ? " " + JSON.stringify(detail) : ""}`,
  );
async function open(query) {
  const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  await page.goto(`http://localhost:5199/dev/viewers.html?${query}`);
  await page.waitForFunction(() => window.__mounted !== undefined, null, { timeout: 60000 });
  await page.waitForTimeout(500);
  return page;
}
const peek = (page) =>
  page.evaluate(() => {
    const p = window.__peek();
    return {
      ...p,
      context: p.context && {
        ...p.context,
        onSelect: undefined,
        onScrollTo: undefined,
        onScrollToTop: undefined,
      },
    };
  });
const sheetTop = (page) => page.evaluate(() => document.querySelector(".content-sheet").scrollTop);

// Markdown: heading navigation, active heading at top/bottom, links
{
  const page = await open("view=markdown&theme=parchment");
  let ctx = (await peek(page)).context;
  check("markdown first heading active at top", ctx.activeId === "welcome-to-quiren", ctx.activeId);
  await page.evaluate(() => window.__peek().context.onSelect("section-2"));
  await page.waitForTimeout(1500);
  const offset = await page.evaluate(() => {
    const s = document.querySelector(".content-sheet"),
      h = document.getElementById("section-2");
    return h.getBoundingClientRect().top - s.getBoundingClientRect().top;
  });
  check("markdown heading lands 20 px below the sheet top", Math.abs(offset - 20) < 2, offset);
  ctx = (await peek(page)).context;
  check("markdown active follows navigation", ctx.activeId === "section-2", ctx.activeId);
  await page.evaluate(() => window.__peek().context.onSelect("no-such-id"));
  await page.evaluate(() => {
    const s = document.querySelector(".content-sheet");
    s.scrollTop = s.scrollHeight;
  });
  await page.waitForTimeout(400);
  ctx = (await peek(page)).context;
  check("markdown last heading active at bottom", ctx.activeId === "the-end", ctx.activeId);
  check("scroll fields merged", ctx.scrollFraction > 0.99 && ctx.viewportFraction < 1, [
    ctx.scrollFraction,
    ctx.viewportFraction,
  ]);
  const sc = (await peek(page)).sidecar;
  check(
    "scroll position stored as fraction of total",
    sc?.view?.scroll_position > 0.5,
    sc?.view?.scroll_position,
  );
  await page.evaluate(() => window.__peek().context.onScrollToTop());
  await page.waitForTimeout(1500);
  check("scroll to top", (await sheetTop(page)) === 0, await sheetTop(page));
  await page.click('.markdown-content a[href="notes/other.md"]');
  const opened = await page.evaluate(() => window.__opened);
  check(
    "document link opens in reader",
    opened?.path === "/home/ann/Documents/Zurazuv/notes/other.md",
    opened,
  );
  check("page did not navigate", page.url().includes("viewers.html"), page.url());
  check(
    "first h1 hidden",
    await page.evaluate(
      () => getComputedStyle(document.getElementById("welcome-to-quiren")).display === "none",
    ),
  );
  check(
    "script removed",
    await page.evaluate(
      () =>
        !document.querySelector(".markdown-content script") && !document.querySelector("[onerror]"),
    ),
  );
  const img = await page.evaluate(() =>
    document.querySelector(".markdown-content img").getAttribute("src"),
  );
  check(
    "image through route",
    img === "/_doc-image?path=" + encodeURIComponent("/home/ann/Documents/Zurazuv/img/cover.png"),
    img,
  );
  await page.close();
}
// CSV: sort by header click, persisted in view state
{
  const page = await open("view=csv&theme=midnight");
  const pop = "th:nth-child(4)";
  await page.click(pop);
  await page.waitForTimeout(200);
  let sc = (await peek(page)).sidecar;
  check(
    "csv sort asc stored",
    sc.view.sort_column === 3 && sc.view.sort_direction === "Asc",
    sc.view,
  );
  const firstAsc = await page.evaluate(
    () => document.querySelector("tbody tr.csv-row td:nth-child(4)").textContent,
  );
  await page.click(pop);
  await page.waitForTimeout(200);
  sc = (await peek(page)).sidecar;
  check("csv sort desc stored", sc.view.sort_direction === "Desc", sc.view);
  const col = await page.evaluate(() =>
    Array.from(document.querySelectorAll("tbody tr.csv-row td:nth-child(4)")).map(
      (t) => t.textContent,
    ),
  );
  const nums = col.map((t) => (t.trim() === "" ? 0 : Number(t)));
  check(
    "csv desc numeric order",
    nums.every((n, i) => i === 0 || nums[i - 1] >= n),
    col.slice(0, 5),
  );
  check("csv asc starts with empty cell of short row", firstAsc === "", firstAsc);
  check("csv arrow", (await page.textContent("th.sorted")).includes("↓"));
  await page.evaluate(() => window.__peek().context.onSelect("1"));
  await page.waitForTimeout(200);
  sc = (await peek(page)).sidecar;
  check(
    "csv context select sorts",
    sc.view.sort_column === 1 && sc.view.sort_direction === "Asc",
    sc.view,
  );
  await page.close();
}
{
  const page = await open("view=csv&theme=midnight&size=large");
  const rows = await page.evaluate(() => document.querySelectorAll("tbody tr.csv-row").length);
  check("csv large renders a window of rows", rows > 10 && rows < 200, rows);
  await page.evaluate(() => {
    const v = document.querySelector(".csv-viewer");
    v.scrollTop = 50000;
  });
  await page.waitForTimeout(300);
  const id = await page.evaluate(() => {
    const v = document.querySelector(".csv-viewer");
    const r = v.getBoundingClientRect();
    const el = document.elementFromPoint(r.left + 20, r.top + 200);
    return el?.textContent;
  });
  check("csv large shows rows mid-table", Number(id) > 1000, id);
  await page.screenshot({ path: "/tmp/csv-large-mid.png" });
  await page.close();
}
// JSON: expand/collapse
{
  const page = await open("view=json&theme=midnight");
  const count = () => page.evaluate(() => document.querySelectorAll(".json-line").length);
  const all = await count();
  await page.click(".json-mode");
  await page.waitForTimeout(200);
  const collapsed = await count();
  const sc = (await peek(page)).sidecar;
  check(
    "json collapse all stores mode",
    JSON.stringify(sc.view.collapsed_keys) === '["$"]',
    sc.view.collapsed_keys,
  );
  check("json collapse all hides depth >= 2", collapsed < all, [all, collapsed]);
  check("json button label", (await page.textContent(".json-mode")).trim() === "Expand All");
  await page.click('.json-summary:has-text("engines")');
  await page.waitForTimeout(200);
  check("json single block closes", (await count()) < collapsed, await count());
  await page.click(".json-mode");
  await page.waitForTimeout(200);
  check("json expand all reapplies to every block", (await count()) === all, await count());
  await page.close();
}
// YAML tabs, INI folding
{
  const page = await open("view=yaml&theme=midnight");
  await page.click('.yaml-tab:has-text("Document 2")');
  const text = await page.textContent(".yaml-text");
  check(
    "yaml tab shows second document",
    text.includes("Deployment") && !text.includes("Service"),
    text.slice(0, 40),
  );
  await page.evaluate(() => window.__peek().context.onSelect("2"));
  await page.waitForTimeout(100);
  check("yaml context selects tab", (await page.textContent(".yaml-text")).includes("ConfigMap"));
  await page.close();
}
{
  const page = await open("view=ini&theme=midnight");
  const entries = () => page.evaluate(() => document.querySelectorAll(".ini-entry").length);
  const before = await entries();
  await page.click('.ini-section-header:has-text("[core]")');
  const after = await entries();
  check("ini section folds", before - after === 3, [before, after]);
  check(
    "ini glyph",
    (await page.textContent('.ini-section-header:has-text("[core]") .ini-glyph')) === "▸",
  );
  await page.close();
}
{
  const page = await open("view=fountain&theme=midnight");
  await page.evaluate(() => window.__peek().context.onSelect("scene-2"));
  await page.waitForTimeout(1500);
  const off = await page.evaluate(() => {
    const s = document.querySelector(".content-sheet"),
      h = document.querySelector('[data-anchor="scene-2"]');
    return [
      s.scrollTop,
      h.getBoundingClientRect().top - s.getBoundingClientRect().top,
      s.scrollHeight - s.clientHeight,
    ];
  });
  check(
    "screenplay scene select scrolls",
    off[0] > 0 && (Math.abs(off[1] - 20) < 2 || Math.abs(off[0] - off[2]) < 1),
    off,
  );
  check(
    "unknown element absent",
    !(await page.textContent(".screenplay-body")).includes("should not appear"),
  );
  await page.close();
}
console.log(results.join("\n"));
await browser.close();
