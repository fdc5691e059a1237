// Keyboard shortcuts, the file search of the bottom bar, the context panel and the reading rail,
// driven in quiren-web on a small workspace of several folders. Settings writes are counted in
// the page (every update_settings the page sends) and read back from disk through quiren-cmd.
import { test } from "node:test";
import assert from "node:assert/strict";
import { withWeb } from "./web-harness.mjs";

// --- fixture -----------------------------------------------------------------------------------

const para = (topic, n) =>
  Array.from({ length: n }, (_, i) =>
    `${topic} paragraph ${i + 1}. The path bends along the shore, where the wind keeps the grass low ` +
    `and the light changes every few minutes. Walkers stop here to read the water and the sky.`,
  ).join("\n\n");

const GUIDE_SECTIONS = [
  "Reading the Tides", "Harbour Charts", "Rock Pools", "Tide Tables Explained", "Seabirds",
  "Dunes and Marram", "Salt Marsh", "Storm Beaches", "Tidal Islands", "Lighthouses", "Shipwrecks",
  "Walking Home",
];
const guide = GUIDE_SECTIONS.map((s) => `## ${s}\n\n${para(s, 5)}\n`).join("\n");
const eight = Array.from({ length: 8 }, (_, i) => `## Step ${i + 1}\n\n${para(`Step ${i + 1}`, 1)}\n`).join("\n");

// Ten names contain "chapter" (in several cases and folders); the folder "chapters" holds two
// files whose names do not, so only a path match would list them.
const FILES = {
  "A-part/nested/chapter-7.json": '{"chapter": 7}\n',
  "A-part/Chapter-9.md": "# Chapter nine\n\nText.\n",
  "A-part/chapter-8.txt": "Chapter eight.\n",
  "b-part/chapter-1.md": "# Chapter one\n\nText.\n",
  "b-part/chapter-2.md": "# Chapter two\n\nText.\n",
  "b-part/chapter-3.yaml": "chapter: 3\n",
  "b-part/chapter-6.ini": "[chapter]\nnumber = 6\n",
  "chapters/intro.md": "# Intro\n\nText.\n",
  "chapters/outro.txt": "Outro.\n",
  "chapters/my-chapter-4.md": "# Chapter four\n\nText.\n",
  "chapter-0.txt": "Chapter zero.\n",
  "zz-chapter-5.md": "# Chapter five\n\nText.\n",
  "guide/coast-guide.md": `# Field Guide to the Coast\n\n${para("Opening", 2)}\n\n${guide}`,
  "guide/eight-steps.md": eight,
};

// Records every settings write the page sends, in order, with the configuration it sent.
function countSettingsWrites() {
  window.__settingsWrites = [];
  const original = window.fetch;
  window.fetch = function (input, init) {
    const url = typeof input === "string" ? input : input.url;
    if (url.includes("/api/invoke/update_settings")) {
      try {
        window.__settingsWrites.push(JSON.parse(init.body).newConfig);
      } catch {
        window.__settingsWrites.push(null);
      }
    }
    return original.apply(this, arguments);
  };
}

async function start(app) {
  await app.context.addInitScript(countSettingsWrites);
  const page = await app.open();
  await page.waitForSelector(".spotlight-input");
  // The tree is in once the workspace's folders are listed.
  await page.waitForFunction(() => document.querySelectorAll(".tree-row").length >= 2);
  return page;
}

const writes = (page) => page.evaluate(() => window.__settingsWrites.length);
const lastWrite = (page) => page.evaluate(() => window.__settingsWrites.at(-1) ?? null);
const waitWrites = (page, n) => page.waitForFunction((n) => window.__settingsWrites.length >= n, n);

// Polls a condition outside the page (the configuration on disk) until it holds.
async function eventually(what, check, timeout = 20000) {
  const until = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > until) assert.fail(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}
const stored = (app) => app.cmd("get_settings");

const stem = (name) => name.replace(/\.[^.]+$/, "");
const titleIs = (page, title) =>
  page.waitForFunction((t) => document.querySelector(".title-text")?.textContent?.trim() === t, title);

// Opens a document through the search field, the way a keyboard user would.
async function openBySearch(page, name) {
  await page.keyboard.press("Control+KeyK");
  await page.locator(".spotlight-input").fill(name);
  await page.waitForFunction((n) => document.querySelector(".spotlight-result .result-name")?.textContent === n, name);
  await page.keyboard.press("Enter");
  await titleIs(page, stem(name));
}

// Depth-first file names of the workspace as the back end lists them.
function treeOrder(app) {
  const out = [];
  const walk = (nodes) => {
    for (const n of nodes) {
      if (n.is_dir) walk(n.children ?? []);
      else out.push(n.name);
    }
  };
  walk(app.cmd("scan_directory", { path: app.workspace }));
  return out;
}

// Describes the focused element and whether its focus can be seen in the theme's accent.
async function focusReport() {
  const el = document.activeElement;
  if (!el || el === document.body) return null;
  // A control may draw its ring on a part of itself (the search field's bar, a rail label);
  // rings fade in, so they are read once their transitions are over.
  const parts = [el, el.closest(".spotlight-bar"), el.closest(".sidebar-search"), el.querySelector(".rail-bubble")].filter(Boolean);
  const finite = (a) => a.effect?.getComputedTiming().endTime !== Infinity;
  await Promise.all(parts.flatMap((p) => p.getAnimations().filter(finite).map((a) => a.finished.catch(() => {}))));
  const probe = document.createElement("span");
  probe.style.color = "var(--accent)";
  document.body.append(probe);
  const accent = getComputedStyle(probe).color;
  probe.remove();
  // Computed colours come as rgb()/rgba() or, from color-mix(), as color(srgb …): compare the
  // colour channels only, so that the accent at any opacity counts.
  const channels = (c) => {
    const n = (c.match(/-?[\d.]+(e-?\d+)?/g) ?? []).map(Number);
    return c.startsWith("color(") ? n.slice(0, 3).map((v) => v * 255) : n.slice(0, 3);
  };
  const alpha = (c) => {
    const n = (c.match(/-?[\d.]+(e-?\d+)?/g) ?? []).map(Number);
    return n.length > 3 ? n[3] : 1;
  };
  const isAccent = (c) => alpha(c) > 0 && channels(c).every((v, i) => Math.abs(v - channels(accent)[i]) <= 2);
  const colours = (text) => text.match(/(rgba?|color)\([^)]*\)/g) ?? [];
  const hasRing = (node) => {
    const s = getComputedStyle(node);
    const outline = s.outlineStyle !== "none" && parseFloat(s.outlineWidth) >= 1 && isAccent(s.outlineColor);
    const shadow = s.boxShadow !== "none" && colours(s.boxShadow).some(isAccent);
    const border = node !== el && parseFloat(s.borderTopWidth) >= 1 && isAccent(s.borderTopColor);
    return outline || shadow || border;
  };
  const ringed = parts.some(hasRing);
  const box = el.getBoundingClientRect();
  const onScreen = box.width > 0 && box.height > 0 && box.bottom > 0 && box.right > 0 &&
    box.top < innerHeight && box.left < innerWidth;
  const name = el.getAttribute("aria-label") || el.getAttribute("title") || el.getAttribute("placeholder") ||
    el.textContent.trim().slice(0, 60);
  return {
    cls: typeof el.className === "string" ? el.className : "",
    name,
    ringed,
    visible: onScreen && el.checkVisibility({ opacityProperty: true, visibilityProperty: true }),
    focusVisible: el.matches(":focus-visible"),
  };
}

// Presses Tab until the focus comes round again; returns what each stop showed.
async function tabRound(page, limit = 250) {
  await page.evaluate(() => document.activeElement?.blur());
  const stops = [];
  for (let i = 0; i < limit; i++) {
    await page.keyboard.press("Tab");
    const stop = await page.evaluate(focusReport);
    if (!stop) continue;
    if (stops.length && stop.cls === stops[0].cls && stop.name === stops[0].name) break;
    stops.push(stop);
  }
  return stops;
}

function assertVisibleFocus(stops, required) {
  for (const stop of stops) {
    assert.ok(stop.visible, `focus on something that cannot be seen: ${JSON.stringify(stop)}`);
    assert.ok(stop.focusVisible && stop.ringed, `no accent focus ring: ${JSON.stringify(stop)}`);
  }
  for (const [what, match] of required) {
    assert.ok(stops.some(match), `${what} is not reachable with Tab; stops: ${stops.map((s) => `${s.cls}|${s.name}`).join("; ")}`);
  }
}

const has = (cls, name) => (s) => s.cls.split(/\s+/).includes(cls) && (name === undefined || s.name === name);

// --- shortcuts, Escape, search, keyboard access ------------------------------------------------

test("shortcuts, the Escape order, file search and keyboard access", { timeout: 600000 }, async (t) => {
  await withWeb(
    {
      name: "navigation-keys",
      files: FILES,
      config: (c) => ({ ...c, appearance: { ...c.appearance, theme: "daylight", font_size: 31 } }),
    },
    async (app) => {
      const page = await start(app);

      await t.test("each shortcut works with Ctrl and with Meta", async () => {
        const layoutOf = async () => (await stored(app)).layout;
        const steps = [
          ["Control+Backslash", () => page.waitForSelector(".left-sidebar", { state: "detached" }), (c) => c.layout.left_sidebar_visible === false],
          ["Meta+Backslash", () => page.waitForSelector(".left-sidebar"), (c) => c.layout.left_sidebar_visible === true],
          // Shift makes "|" of the backslash key: the key is still recognised.
          ["Control+Shift+Backslash", () => page.waitForSelector(".rail-overlay"), (c) => c.layout.right_sidebar_visible === false],
          ["Meta+Shift+Backslash", () => page.waitForSelector(".right-sidebar"), (c) => c.layout.right_sidebar_visible === true],
          ["Control+Equal", null, (c) => c.appearance.font_size === 32],
          // At the top of the range the same size is stored again.
          ["Meta+Equal", null, (c) => c.appearance.font_size === 32],
          ["Control+Minus", null, (c) => c.appearance.font_size === 31],
          ["Meta+Minus", null, (c) => c.appearance.font_size === 30],
          // daylight wraps round to midnight, then on to ember.
          ["Control+Shift+KeyT", null, (c) => c.appearance.theme === "midnight"],
          ["Meta+Shift+KeyT", null, (c) => c.appearance.theme === "ember"],
        ];
        for (const [keys, onScreen, check] of steps) {
          const before = await writes(page);
          await page.keyboard.press(keys);
          await waitWrites(page, before + 1);
          assert.ok(check(await lastWrite(page)), `${keys} sent the wrong settings`);
          if (onScreen) await onScreen();
          await eventually(`${keys} stored`, async () => check(await stored(app)));
        }
        assert.equal((await layoutOf()).left_sidebar_visible, true);

        for (const keys of ["Control+KeyK", "Meta+KeyK"]) {
          await page.keyboard.press(keys);
          await page.waitForFunction(() => document.activeElement?.classList.contains("spotlight-input"));
          await page.keyboard.press("Escape");
          await page.waitForFunction(() => !document.activeElement?.classList.contains("spotlight-input"));
        }

        // Not in the table: Ctrl+T, Ctrl+Shift+K, a bare backslash, Shift+T.
        const before = await writes(page);
        for (const keys of ["Control+KeyT", "Control+Shift+KeyK", "Backslash", "Shift+KeyT", "Shift+Backslash"]) {
          await page.keyboard.press(keys);
        }
        // A known write afterwards proves nothing was queued before it.
        await page.keyboard.press("Control+Minus");
        await waitWrites(page, before + 1);
        assert.equal(await writes(page), before + 1);
        assert.equal((await lastWrite(page)).appearance.font_size, 29);
        assert.equal(await page.evaluate(() => document.activeElement?.classList.contains("spotlight-input")), false);
        assert.equal(await page.locator(".left-sidebar").count(), 1);
      });

      await t.test("Escape closes the export menu, then the quick selector, then the settings drawer", async () => {
        await page.click(".bar-button[title='Settings']");
        await page.waitForSelector(".content-sheet.settings-open");
        await page.click(".bar-button[title='Switch theme']");
        await page.waitForSelector(".quick-selector");
        // The selector's shield takes pointer presses; the keyboard still reaches the Share button.
        await page.focus(".bar-button[title='Share']");
        await page.keyboard.press("Enter");
        await page.waitForSelector(".export-popover");

        const open = () =>
          page.evaluate(() => ({
            exportMenu: !!document.querySelector(".export-popover"),
            selector: !!document.querySelector(".quick-selector"),
            drawer: !!document.querySelector(".content-sheet.settings-open"),
          }));
        await page.keyboard.press("Escape");
        await page.waitForSelector(".export-popover", { state: "detached" });
        assert.deepEqual(await open(), { exportMenu: false, selector: true, drawer: true });
        await page.keyboard.press("Escape");
        await page.waitForSelector(".quick-selector", { state: "detached" });
        assert.deepEqual(await open(), { exportMenu: false, selector: false, drawer: true });
        await page.keyboard.press("Escape");
        await page.waitForSelector(".content-sheet.settings-open", { state: "detached" });
        assert.deepEqual(await open(), { exportMenu: false, selector: false, drawer: false });

        // Escape in the search field empties it and still closes the drawer.
        await page.click(".bar-button[title='Settings']");
        await page.waitForSelector(".content-sheet.settings-open");
        await page.keyboard.press("Control+KeyK");
        await page.keyboard.type("chap");
        await page.keyboard.press("Escape");
        await page.waitForSelector(".content-sheet.settings-open", { state: "detached" });
        assert.equal(await page.locator(".spotlight-input").inputValue(), "");
        assert.equal(await page.evaluate(() => document.activeElement?.classList.contains("spotlight-input")), false);
      });

      await t.test("search lists at most eight names in tree order and opens one with the keyboard", async () => {
        const matching = treeOrder(app).filter((n) => n.toLowerCase().includes("chapter"));
        assert.equal(matching.length, 10, "fixture: ten names contain the text");
        const expected = matching.slice(0, 8);

        const input = page.locator(".spotlight-input");
        await page.keyboard.press("Control+KeyK");
        await input.fill("CHAPTER");
        await page.waitForSelector(".spotlight-results");
        const names = () => page.locator(".spotlight-result .result-name").allTextContents();
        assert.deepEqual(await names(), expected);
        assert.ok(!(await names()).some((n) => n === "intro.md" || n === "outro.txt"), "paths are not matched");
        const selected = () => page.evaluate(() => [...document.querySelectorAll(".spotlight-result")].findIndex((r) => r.classList.contains("selected")));
        assert.equal(await selected(), 0);

        // Up stops at the first result, Down at the last; typing starts the selection over.
        await page.keyboard.press("ArrowUp");
        assert.equal(await selected(), 0);
        // Below the eight names come the lines found in documents ("In documents"); Down stops
        // at the last of all of them.
        await page.waitForSelector(".spotlight-section");
        await page.waitForTimeout(500);
        const total = await page.locator(".spotlight-result").count();
        assert.ok(total > 8);
        for (let i = 0; i < total + 4; i++) await page.keyboard.press("ArrowDown");
        assert.equal(await selected(), total - 1);
        await page.keyboard.press("Backspace");
        await page.waitForFunction(() => document.querySelector(".spotlight-result.selected") === document.querySelector(".spotlight-result"));

        await input.fill("chapter");
        await page.keyboard.press("ArrowDown");
        await page.keyboard.press("ArrowDown");
        await page.keyboard.press("ArrowDown");
        await page.keyboard.press("ArrowUp");
        assert.equal(await selected(), 2);
        // Assistive technology follows the selection through the field.
        const announced = await page.evaluate(() => {
          const id = document.querySelector(".spotlight-input").getAttribute("aria-activedescendant");
          const option = id && document.getElementById(id);
          return option && option.getAttribute("aria-selected") === "true" ? option.querySelector(".result-name").textContent : null;
        });
        assert.equal(announced, expected[2]);
        await page.keyboard.press("Enter");
        await titleIs(page, stem(expected[2]));
        assert.equal(await input.inputValue(), "");
        assert.equal(await page.evaluate(() => document.activeElement?.classList.contains("spotlight-input")), false);
        await page.waitForSelector(".spotlight-results", { state: "detached" });

        // One result: Down keeps it selected and Enter opens it.
        await page.keyboard.press("Control+KeyK");
        await input.fill("chapter-6");
        await page.waitForFunction(() => document.querySelectorAll(".spotlight-result").length === 1);
        await page.keyboard.press("ArrowDown");
        await page.keyboard.press("Enter");
        await titleIs(page, "chapter-6");

        // Only spaces: nothing to list.
        await page.keyboard.press("Control+KeyK");
        await input.fill("   ");
        assert.equal(await page.locator(".spotlight-results").count(), 0);
        await page.keyboard.press("Escape");
      });

      await t.test("a pointer press on a result opens it; the list outlives a blur by a moment", async () => {
        const input = page.locator(".spotlight-input");
        await page.keyboard.press("Control+KeyK");
        await input.fill("chapter");
        await page.waitForSelector(".spotlight-results");
        // Right after the field loses the focus the list is still there to take a press, and
        // then it goes.
        const stillThere = await page.evaluate(async () => {
          document.querySelector(".spotlight-input").blur();
          await new Promise((r) => setTimeout(r, 0));
          return !!document.querySelector(".spotlight-result");
        });
        assert.equal(stillThere, true);
        await page.waitForSelector(".spotlight-results", { state: "detached" });

        await input.click();
        await page.waitForSelector(".spotlight-results");
        const target = page.locator(".spotlight-result").nth(4);
        const name = await target.locator(".result-name").textContent();
        await target.hover();
        await page.waitForSelector(".spotlight-result.selected:nth-child(5)");
        await target.click();
        await titleIs(page, stem(name));
        assert.equal(await input.inputValue(), "");
        await page.waitForSelector(".spotlight-results", { state: "detached" });
      });

      await t.test("Tab reaches every control of the main layout with an accent ring", async () => {
        await openBySearch(page, "coast-guide.md");
        await page.waitForSelector(".sidebar-footer");
        const stops = await tabRound(page);
        assertVisibleFocus(stops, [
          ["the Settings button", has("bar-button", "Settings")],
          ["the search field", has("spotlight-input")],
          ["the Switch theme button", has("bar-button", "Switch theme")],
          ["the Share button", has("bar-button", "Share")],
          ["the left edge zone", has("edge-zone", "Close left sidebar")],
          ["the right edge zone", has("edge-zone", "Close right sidebar")],
          ["a folder of the tree", has("tree-row")],
          ["the Add Source button", has("add-source-button")],
          ["the panel heading", has("sidebar-header")],
          ["the panel filter", (s) => s.name === "Filter..." || /^Filter/.test(s.name)],
          ["a panel item", has("sidebar-item", "Harbour Charts")],
          ["the footer handle", has("footer-handle")],
          ["the document card", has("doc-card")],
          ["the card's Share button", has("share-button")],
          ["the Copy path button", has("copy-path")],
          ["the left sidebar's resizer", has("sidebar-resizer", "Resize left sidebar")],
          ["the right sidebar's resizer", has("sidebar-resizer", "Resize right sidebar")],
          ["the bottom bar's resize handle", has("bottom-bar-drag-handle", "Resize bottom bar")],
        ]);
        // The back of the card is out of reach until the card is flipped.
        assert.ok(!stops.some(has("card-back-content")), "the hidden face of the card takes the focus");

        // Resizers take arrow keys: each press is one stored step within the bounds.
        const layout = (await stored(app)).layout;
        for (const [selector, key, field, expected] of [
          [".sidebar-resizer.left", "ArrowRight", "left_sidebar_width", layout.left_sidebar_width + 10],
          [".sidebar-resizer.right", "ArrowLeft", "right_sidebar_width", layout.right_sidebar_width + 10],
          [".bottom-bar-drag-handle", "ArrowUp", "bottom_bar_height", layout.bottom_bar_height + 4],
        ]) {
          const before = await writes(page);
          await page.focus(selector);
          await page.keyboard.press(key);
          await waitWrites(page, before + 1);
          assert.equal((await lastWrite(page)).layout[field], expected, `${selector} ${key}`);
        }
        app.assertNoProblems();
      });
    },
  );
});

// --- context panel -------------------------------------------------------------------------------

test("context panel: filter, card and footer resizing", { timeout: 600000 }, async (t) => {
  await withWeb({ name: "navigation-panel", files: FILES }, async (app) => {
    const page = await start(app);
    const labels = () => page.locator(".sidebar-item .item-label").allTextContents();

    await t.test("the filter shows above eight items and narrows the list; it survives a switch", async () => {
      await openBySearch(page, "eight-steps.md");
      await page.waitForFunction(() => document.querySelectorAll(".sidebar-item").length === 8);
      assert.equal(await page.locator(".sidebar-search").count(), 0);

      await openBySearch(page, "coast-guide.md");
      await page.waitForFunction(() => document.querySelectorAll(".sidebar-item").length > 8);
      const all = await labels();
      for (const s of GUIDE_SECTIONS) assert.ok(all.includes(s), `${s} is listed`);
      const field = page.locator(".sidebar-search input");
      assert.equal(await field.getAttribute("placeholder"), "Filter...");
      await field.fill("TIDE");
      const filtered = all.filter((l) => l.toLowerCase().includes("tide"));
      assert.deepEqual(filtered, ["Reading the Tides", "Tide Tables Explained"]);
      await page.waitForFunction((n) => document.querySelectorAll(".sidebar-item").length === n, filtered.length);
      assert.deepEqual(await labels(), filtered);

      // Items are buttons named by their label; choosing one scrolls the sheet to it.
      await page.getByRole("button", { name: "Tide Tables Explained", exact: true }).click();
      await page.waitForFunction(() => {
        const sheet = document.querySelector(".content-sheet");
        const heading = [...sheet.querySelectorAll("h2")].find((h) => h.textContent.includes("Tide Tables"));
        const top = heading.getBoundingClientRect().top - sheet.getBoundingClientRect().top;
        return sheet.scrollTop > 0 && top >= -2 && top < sheet.clientHeight / 2;
      });

      await openBySearch(page, "eight-steps.md");
      await page.waitForFunction(() => document.querySelectorAll(".sidebar-item").length === 8);
      assert.equal(await page.locator(".sidebar-search").count(), 0);
      await openBySearch(page, "coast-guide.md");
      await page.waitForFunction(() => document.querySelectorAll(".sidebar-item").length === 2);
      assert.equal(await field.inputValue(), "TIDE");
      await field.fill("");
      await page.waitForFunction((n) => document.querySelectorAll(".sidebar-item").length === n, all.length);
    });

    await t.test("the card is the document card of the file; it flips and Share opens the export menu", async () => {
      const front = page.locator(".card-front .doc-card");
      assert.equal(await front.locator(".title").textContent(), "coast-guide");
      assert.equal(await front.locator(".subtitle").textContent(), "Markdown");
      // The glimpse is drawn from the attribute (generated content, outside the accessible name).
      assert.match(await front.locator(".preview").getAttribute("data-preview"), /^Field Guide to the Coast Opening paragraph 1/);
      await front.click();
      await page.waitForSelector(".card-flip-container.flipped");
      assert.match(await page.locator(".card-back-content").innerText(), /Tap to flip back/);
      await page.click(".share-button");
      await page.waitForSelector(".export-popover");
      assert.equal(await page.locator(".card-flip-container.flipped").count(), 1, "Share did not flip the card");
      await page.keyboard.press("Escape");
      await page.waitForSelector(".export-popover", { state: "detached" });
      await page.click(".card-back-content");
      await page.waitForSelector(".card-flip-container:not(.flipped)");

      // With the keyboard the focus goes along to the face that turns up.
      await page.focus(".card-front .doc-card");
      await page.keyboard.press("Enter");
      await page.waitForFunction(() => document.activeElement?.classList.contains("card-back-content"));
      assert.equal(await page.locator(".card-flip-container.flipped").count(), 1);
      await page.keyboard.press("Space");
      await page.waitForFunction(() => document.activeElement?.classList.contains("doc-card"));
      assert.equal(await page.locator(".card-flip-container.flipped").count(), 0);

      // Every format with a file offers the card: a CSV-less workspace still has text, JSON, INI.
      for (const [name, format] of [["chapter-0.txt", /text/i], ["chapter-7.json", /json/i], ["chapter-6.ini", /ini/i]]) {
        await openBySearch(page, name);
        await page.waitForFunction((t) => document.querySelector(".card-front .doc-card .title")?.textContent === t, stem(name));
        assert.match(await page.locator(".card-front .doc-card .subtitle").textContent(), format);
      }
      await openBySearch(page, "coast-guide.md");
      await page.waitForSelector(".card-front .doc-card");
    });

    await t.test("screenshot of the panel", async () => {
      await page.locator(".sidebar-search input").fill("");
      await page.locator(".sidebar-search input").blur();
      await page.mouse.move(600, 400);
      await page.waitForFunction(() => document.querySelector(".card-front .doc-card")?.getAnimations({ subtree: true }).length === 0);
      await app.screenshot("navigation-context-panel");
      await page.locator(".right-sidebar").screenshot({ path: `${process.env.QUIREN_E2E_OUT}/navigation-context-panel-only.png` });
      await page.click(".card-front .doc-card");
      await page.waitForSelector(".card-flip-container.flipped");
      await page.waitForFunction(() => document.querySelector(".card-flipper").getAnimations().length === 0);
      await page.locator(".right-sidebar").screenshot({ path: `${process.env.QUIREN_E2E_OUT}/navigation-context-panel-back.png` });
      // Short facts stay whole on the narrow card of the default footer.
      const cut = await page.locator(".card-back-content .meta-value").evaluateAll((els) =>
        els.filter((e) => e.scrollWidth > e.clientWidth + 1).map((e) => e.textContent));
      assert.deepEqual(cut, []);
      const clipped = await page.locator(".card-back-content .meta-row").evaluateAll((rows) =>
        rows.filter((r) => r.getBoundingClientRect().bottom > r.parentElement.getBoundingClientRect().bottom + 0.5).map((r) => r.textContent));
      assert.deepEqual(clipped, []);
      assert.deepEqual(await page.locator(".card-back-content .meta-key").allTextContents(), ["Headings", "Words"]);
      await page.click(".card-back-content");
      await page.waitForSelector(".card-flip-container:not(.flipped)");
      app.assertNoProblems();
    });
    await t.test("the footer handle resizes the card: stored once per drag, clamped, a nudge stores nothing", async () => {
      const footer = page.locator(".sidebar-footer");
      const handleBox = await page.locator(".footer-handle").boundingBox();
      const x = handleBox.x + handleBox.width / 2;
      const y = handleBox.y + handleBox.height / 2;
      const height = async () => Math.round((await footer.boundingBox()).height);
      assert.equal(await height(), 180);

      const before = await writes(page);
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x, y - 3);
      await page.mouse.up();
      assert.equal(await height(), 180);

      await page.mouse.move(x, y);
      await page.mouse.down();
      for (let step = 1; step <= 10; step++) await page.mouse.move(x, y - step * 50);
      await page.waitForFunction(() => Math.round(document.querySelector(".sidebar-footer").getBoundingClientRect().height) === 350);
      assert.equal(await writes(page), before, "nothing is stored while dragging (nor for the 3 px nudge)");
      await page.mouse.up();
      await waitWrites(page, before + 1);
      assert.equal((await lastWrite(page)).layout.sidebar_footer_height, 350);
      await eventually("350 stored", async () => (await stored(app)).layout.sidebar_footer_height === 350);

      const top = await page.locator(".footer-handle").boundingBox();
      await page.mouse.move(x, top.y + 4);
      await page.mouse.down();
      await page.mouse.move(x, top.y + 4 + 700, { steps: 6 });
      await page.mouse.up();
      await waitWrites(page, before + 2);
      assert.equal((await lastWrite(page)).layout.sidebar_footer_height, 120);
      assert.equal(await height(), 120);
      await eventually("120 stored", async () => (await stored(app)).layout.sidebar_footer_height === 120);
      assert.equal(await writes(page), before + 2);

      // The keyboard can resize it too, within the same bounds.
      await page.focus(".footer-handle");
      await page.keyboard.press("ArrowDown");
      await waitWrites(page, before + 3);
      assert.equal((await lastWrite(page)).layout.sidebar_footer_height, 120);
      await page.keyboard.press("ArrowUp");
      await waitWrites(page, before + 4);
      assert.equal((await lastWrite(page)).layout.sidebar_footer_height, 130);
    });

  });
});

// --- reading rail ------------------------------------------------------------------------------

test("reading rail: jump, drag, bubbles", { timeout: 600000 }, async (t) => {
  await withWeb(
    {
      name: "navigation-rail",
      files: FILES,
      config: (c) => ({ ...c, layout: { ...c.layout, right_sidebar_visible: false } }),
    },
    async (app) => {
      const page = await start(app);
      await openBySearch(page, "coast-guide.md");
      await page.waitForSelector(".rail-overlay");
      await page.waitForFunction((n) => document.querySelectorAll(".rail-item").length === n, GUIDE_SECTIONS.length + 1);
      // The sheet reports its scroll figures from its first scroll on.
      await page.locator(".content-sheet").evaluate((s) => s.scrollBy(0, 1));
      await page.waitForSelector(".rail-handle");

      const sheetFraction = () =>
        page.evaluate(() => {
          const s = document.querySelector(".content-sheet");
          return s.scrollTop / (s.scrollHeight - s.clientHeight);
        });
      const waitFraction = (f, tolerance = 0.01) =>
        page.waitForFunction(
          ([f, tol]) => {
            const s = document.querySelector(".content-sheet");
            return Math.abs(s.scrollTop / (s.scrollHeight - s.clientHeight) - f) <= tol;
          },
          [f, tolerance],
        );
      const trackBox = () => page.locator(".rail-track").boundingBox();
      // The press strip runs along the spine, 22 px from the right edge.
      const spineX = async () => {
        const b = await trackBox();
        return b.x + b.width - 24;
      };

      await t.test("items have names; a press jumps so that the handle centres on it", async () => {
        const names = await page.locator(".rail-item").evaluateAll((els) => els.map((e) => e.getAttribute("aria-label")));
        assert.deepEqual(names.slice(1), GUIDE_SECTIONS);
        assert.equal(names[0], "Field Guide to the Coast");

        let track = await trackBox();
        await page.mouse.click(await spineX(), track.y + track.height - 1);
        await waitFraction(1);
        // The header collapsed on the way: measure again, then press the middle.
        await page.waitForFunction(() => document.querySelector(".rail-track").getAnimations().length === 0);
        track = await trackBox();
        await page.mouse.click(await spineX(), track.y + track.height / 2);
        await waitFraction(0.5, 0.02);
      });

      await t.test("dragging the handle scrolls the sheet at once", async () => {
        const track = await trackBox();
        const handle = await page.locator(".rail-handle").boundingBox();
        const x = handle.x + handle.width / 2;
        await page.mouse.move(x, handle.y + handle.height / 2);
        await page.mouse.down();
        await page.waitForSelector(".rail-overlay.dragging");
        // Handle centre to three quarters of the track: (0.75 T − h/2) ÷ (T − h).
        const T = track.height;
        const h = handle.height;
        const y = track.y + 0.75 * T;
        await page.mouse.move(x, y, { steps: 3 });
        const expected = (0.75 * T - h / 2) / (T - h);
        assert.ok(Math.abs((await sheetFraction()) - expected) < 0.02, `drag fraction ${await sheetFraction()} ≠ ${expected}`);
        await page.mouse.move(x, track.y - 300, { steps: 3 });
        assert.equal(await page.locator(".content-sheet").evaluate((s) => s.scrollTop), 0);
        await page.mouse.up();
        await page.waitForSelector(".rail-overlay.dragging", { state: "detached" });
      });

      await t.test("hovering the rail widens it and bubbles the labels near the pointer", async () => {
        await page.locator(".content-sheet").evaluate((s) => s.scrollTo({ top: (s.scrollHeight - s.clientHeight) * 0.4 }));
        await page.waitForFunction(() => document.querySelector(".rail-item.passed"));
        const track = await trackBox();
        await page.mouse.move(await spineX(), track.y + track.height * 0.45, { steps: 4 });
        await page.waitForFunction(() => document.querySelector(".rail-overlay").getBoundingClientRect().width >= 239.5);
        await page.waitForFunction(() => document.querySelectorAll(".rail-item.visible").length >= 2);
        await page.waitForFunction(() => document.querySelector(".rail-overlay").getAnimations({ subtree: true }).length === 0);
        const shown = await page.locator(".rail-item.visible").evaluateAll((els) => els.map((e) => e.getAttribute("aria-label")));
        assert.ok(shown.length < GUIDE_SECTIONS.length, "only labels near the pointer are shown");

        // Run along the spine to an item, where its label sits unpushed, then across to the
        // label: the way there stays on the rail (the sheet's edge zone lies beneath the widened
        // rail), and a click on the label selects the item.
        const n = GUIDE_SECTIONS.length + 1;
        const k = 9;
        const target = GUIDE_SECTIONS[k - 1];
        // Measured again: the scroll above folds the title away, and on a loaded machine the
        // track may still have been moving with it when it was first measured.
        const settledTrack = await trackBox();
        const itemY = settledTrack.y + (k / (n - 1)) * settledTrack.height;
        await page.mouse.move(await spineX(), itemY, { steps: 4 });
        // The rail takes the pointer once a frame: let that frame come, and the transition it
        // starts, before waiting for the transition to end (on a loaded machine the check could
        // otherwise run before the last position was taken).
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        const bubble = page.locator(".rail-item").nth(k).locator(".rail-bubble");
        await page.waitForFunction((k) => document.querySelectorAll(".rail-item")[k].classList.contains("visible"), k);
        await page.waitForFunction((k) => document.querySelectorAll(".rail-item")[k].getAnimations({ subtree: true }).length === 0, k);
        const box = await bubble.boundingBox();
        assert.ok(Math.abs(box.y + box.height / 2 - itemY) < 2, `the label under the pointer is not pushed (its centre at ${box.y + box.height / 2}, the item at ${itemY})`);
        await app.screenshot("navigation-rail-bubbles");
        const view = page.viewportSize();
        await page.screenshot({
          path: `${process.env.QUIREN_E2E_OUT}/navigation-rail-bubbles-closeup.png`,
          clip: { x: view.width - 280, y: 0, width: 280, height: view.height },
        });
        const hits = await page.evaluate(
          ([x0, x1, y]) => {
            const out = [];
            for (let x = x0; x <= x1; x += 4) out.push(!!document.elementFromPoint(x, y)?.closest(".rail-overlay"));
            return out;
          },
          [box.x + 2, await spineX(), itemY],
        );
        assert.ok(hits.every(Boolean), "the way from the spine to the label belongs to the rail");
        await page.mouse.move(box.x + box.width / 2, itemY, { steps: 12 });
        assert.equal(await page.locator(".rail-overlay.expanded").count(), 1);
        await page.mouse.down();
        await page.mouse.up();
        await page.waitForFunction((t) => document.querySelector(".rail-item[aria-current='location']")?.getAttribute("aria-label") === t, target);
      });

      await t.test("the rail is reachable with the keyboard", async () => {
        await page.mouse.move(300, 400);
        const stops = await tabRound(page);
        assertVisibleFocus(stops, [
          ["the reading position handle", has("rail-handle", "Reading position")],
          ["a rail item", has("rail-item", "Harbour Charts")],
          ["the right edge zone", has("edge-zone", "Open right sidebar")],
        ]);
        await page.focus(".rail-handle");
        await page.keyboard.press("End");
        await waitFraction(1);
        await page.keyboard.press("Home");
        await waitFraction(0);
        app.assertNoProblems();
      });
    },
  );
});

// --- shortcuts before onboarding ----------------------------------------------------------------

test("shortcuts work on the onboarding screen too", { timeout: 300000 }, async () => {
  await withWeb({ name: "navigation-onboarding", onboarded: false }, async (app) => {
    await app.context.addInitScript(countSettingsWrites);
    const page = await app.open();
    await page.waitForSelector(".onboarding");
    const cycle = ["midnight", "ember", "parchment", "daylight"];
    const theme = app.cmd("get_settings").appearance.theme;
    const next = cycle[(cycle.indexOf(theme) + 1) % cycle.length];
    const before = await writes(page);
    await page.keyboard.press("Control+Shift+KeyT");
    await waitWrites(page, before + 1);
    assert.equal((await lastWrite(page)).appearance.theme, next);
    app.assertNoProblems();
  });
});
