// A Markdown document long enough to be built a piece at a time, of which only those near the
// viewport are in the page: find reaches matches in pieces not built or parked, a contents entry
// or a link far down lands on its target (right after opening too), the keys reach both ends,
// a restart comes back to the reading position, and a link from another document lands on its
// heading far down.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startWeb } from "./web-harness.mjs";

const para = (s, i) =>
  `Section ${s} paragraph ${i}. The path bends along the shore, where the wind keeps the grass ` +
  `low and the light changes every few minutes. Walkers stop here to read the water and the sky.`;

// About 1.2 MB of HTML: far past the size from which the body is sliced and windowed.
const SECTIONS = 1500;
const LONG_MD =
  "# Long Walk\n\n" +
  Array.from({ length: SECTIONS }, (_, s) => {
    const body = Array.from({ length: 4 }, (_, i) => para(s + 1, i + 1));
    if (s === 200 || s === 900 || s === 1490) body[1] += " A zephyrquill crosses the bay.";
    if (s === 0) body[0] += " [To the far anchor](#far-anchor).";
    if (s === 1496) body[2] += ' <span id="far-anchor">The far anchor.</span>';
    if (s === SECTIONS - 1) body[3] += " Only here a lanternmoth rests.";
    return `## Stage ${s + 1}\n\n${body.join("\n\n")}\n`;
  }).join("\n");

const FILES = {
  "walks/long-walk.md": LONG_MD,
  "walks/index.md": "# Index\n\n[On to stage 1200](long-walk.md#stage-1200)\n",
};

const state = () =>
  document.querySelector(".content-sheet") && {
    top: document.querySelector(".content-sheet").scrollTop,
    height: document.querySelector(".content-sheet").scrollHeight,
    inPage: document.querySelectorAll(".markdown-content > .markdown-slice").length,
    parked: document.querySelectorAll(".markdown-content > .markdown-parked").length,
  };

// The current match's text and whether it lies inside the sheet's visible part.
function currentMatch() {
  const h = CSS.highlights?.get("find-current");
  const range = h ? [...h][0] : null;
  if (!range) return null;
  const r = range.getBoundingClientRect();
  const s = document.querySelector(".content-sheet").getBoundingClientRect();
  return { text: range.toString(), visible: r.height > 0 && r.top >= s.top && r.bottom <= s.bottom };
}

// Opens the document through the search field, then waits until all of it is in.
async function openLongWalk(page) {
  await page.waitForFunction(() => document.querySelectorAll(".tree-row").length >= 1);
  await page.keyboard.press("Control+KeyK");
  await page.locator(".spotlight-input").fill("long-walk.md");
  await page.waitForFunction(() => document.querySelector(".spotlight-result .result-name")?.textContent === "long-walk.md");
  await page.keyboard.press("Enter");
  await page.waitForSelector(".markdown-content .markdown-slice");
  await page.locator('.content-sheet:not([aria-busy="true"])').waitFor({ timeout: 120000 });
}

test("a windowed Markdown document", { timeout: 600000 }, async (t) => {
  const app = await startWeb({ name: "markdown-window", files: FILES });
  let home;
  try {
    await app.context.addInitScript(`window.currentMatch = ${currentMatch.toString()};`);
    const page = await app.open();
    await openLongWalk(page);

    await t.test("right after opening, a contents entry near the end lands on its heading", async () => {
      await page.locator('.context-panel input[aria-label^="Filter"]').fill("Stage 1498");
      await page.locator('.context-panel .sidebar-item[data-item-id="stage-1498"]').click();
      await page.waitForFunction(
        () => {
          const h = document.querySelector('.markdown-content [id="stage-1498"]');
          const sheet = document.querySelector(".content-sheet").getBoundingClientRect();
          return h && Math.abs(h.getBoundingClientRect().top - sheet.top - 20) <= 2;
        },
        null,
        { polling: 100, timeout: 30000 },
      );
      // It stays there while the pieces around it are built and laid out.
      await page.waitForTimeout(1000);
      const top = await page.evaluate(() => {
        const h = document.querySelector('.markdown-content [id="stage-1498"]');
        return h.getBoundingClientRect().top - document.querySelector(".content-sheet").getBoundingClientRect().top;
      });
      assert.ok(Math.abs(top - 20) <= 2, `the heading moved to ${top}`);
      await page.locator('.context-panel input[aria-label^="Filter"]').fill("");
      await page.evaluate(() => (document.querySelector(".content-sheet").scrollTop = 0));
    });

    await t.test("a link to an id in the document's own HTML far down lands on it", async () => {
      await page.locator(".markdown-content a", { hasText: "To the far anchor" }).click();
      await page.waitForFunction(
        () => {
          const el = document.querySelector('.markdown-content [id="far-anchor"]');
          const sheet = document.querySelector(".content-sheet").getBoundingClientRect();
          const top = el?.getBoundingClientRect().top;
          return el && top >= sheet.top && top <= sheet.bottom;
        },
        null,
        { polling: 100, timeout: 30000 },
      );
      await page.evaluate(() => (document.querySelector(".content-sheet").scrollTop = 0));
    });

    await t.test("far pieces are placeholders or parked, the sheet keeps the whole height", async () => {
      const s = await page.evaluate(state);
      assert.ok(s.parked > 10, `parked slices: ${JSON.stringify(s)}`);
      assert.ok(s.inPage <= 4, `slices in the page: ${JSON.stringify(s)}`);
      assert.ok(s.height > 100000, `the sheet's height: ${s.height}`);
    });

    await t.test("find reaches matches in parked slices and shows each", async () => {
      await page.keyboard.press("Control+KeyF");
      await page.locator(".find-input").fill("zephyrquill");
      const count = (text) =>
        page.waitForFunction((x) => document.querySelector(".find-count")?.textContent?.trim() === x, text, {
          timeout: 30000,
        });
      await count("1 of 3");
      await page.waitForFunction(() => currentMatch()?.visible === true && currentMatch().text === "zephyrquill");
      await page.keyboard.press("Enter");
      await count("2 of 3");
      await page.waitForFunction(() => currentMatch()?.visible === true);
      await page.keyboard.press("Enter");
      await count("3 of 3");
      await page.waitForFunction(() => currentMatch()?.visible === true);
      await page.keyboard.press("Shift+Enter");
      await count("2 of 3");
      await page.waitForFunction(() => currentMatch()?.visible === true);
      // A word only the last piece holds.
      await page.locator(".find-input").fill("lanternmoth");
      await count("1 of 1");
      await page.waitForFunction(() => currentMatch()?.visible === true && currentMatch().text === "lanternmoth");
      await page.keyboard.press("Escape");
      await page.waitForSelector(".find-bar", { state: "detached" });
    });

    await t.test("a contents entry far down lands on its heading and becomes the active one", async () => {
      await page.locator('.context-panel input[aria-label^="Filter"]').fill("Stage 1200");
      const item = page.locator('.context-panel .sidebar-item[data-item-id="stage-1200"]');
      await item.click();
      await page.waitForFunction(
        () => {
          const h = document.querySelector('.markdown-content [id="stage-1200"]');
          const sheet = document.querySelector(".content-sheet").getBoundingClientRect();
          return h && Math.abs(h.getBoundingClientRect().top - sheet.top - 20) <= 2;
        },
        null,
        { polling: 100, timeout: 30000 },
      );
      await page.locator('.context-panel .sidebar-item.active[data-item-id="stage-1200"]').waitFor();
      await page.locator('.context-panel input[aria-label^="Filter"]').fill("");
    });

    await t.test("the keys reach both ends", async () => {
      await page.locator(".content-sheet").focus();
      await page.keyboard.press("End");
      await page.waitForFunction(() => {
        const s = document.querySelector(".content-sheet");
        const last = [...document.querySelectorAll(".markdown-content h2")].pop();
        return s.scrollTop + s.clientHeight >= s.scrollHeight - 2 && last?.id === `stage-${1500}`;
      });
      // The way a reader presses keys: once the sheet has come to rest.
      await page.evaluate(
        () =>
          new Promise((resolve) => {
            const s = document.querySelector(".content-sheet");
            let timer = setTimeout(resolve, 400);
            s.addEventListener("scroll", () => {
              clearTimeout(timer);
              timer = setTimeout(resolve, 400);
            });
          }),
      );
      await page.keyboard.press("Home");
      await page.waitForFunction(() => document.querySelector(".content-sheet").scrollTop === 0);
      // The first piece may have been let go on the way: it is built again as it comes into view.
      await page
        .locator(".markdown-content p", { hasText: "Section 1 paragraph 1." })
        .waitFor({ state: "visible", timeout: 5000 });
    });

    await page.evaluate(() => {
      const s = document.querySelector(".content-sheet");
      s.scrollTop = s.scrollHeight * 0.6;
    });
    const sidecar = () => app.cmd("get_sidecar", { path: `${app.workspace}/walks/long-walk.md` });
    const until = Date.now() + 20000;
    while (!(sidecar()?.view?.scroll_position > 0.5)) {
      assert.ok(Date.now() < until, "the reading position was not stored");
      await new Promise((r) => setTimeout(r, 200));
    }
    app.assertNoProblems(["Failed to load resource"]);
    home = app.home;
  } finally {
    await app.close({ keepHome: true });
  }

  const again = await startWeb({ home });
  try {
    const page = await again.open();
    await page.waitForSelector(".markdown-content .markdown-slice");
    await page.locator('.content-sheet:not([aria-busy="true"])').waitFor({ timeout: 120000 });
    await page.waitForFunction(() => {
      const s = document.querySelector(".content-sheet");
      return s.scrollTop / s.scrollHeight > 0.55;
    });
    // What is at the restored place is in the page, not a parked block.
    const shown = await page.evaluate(() => {
      const s = document.querySelector(".content-sheet").getBoundingClientRect();
      const el = document.elementFromPoint(s.left + s.width / 2, s.top + s.height / 2);
      return el?.closest(".markdown-slice") !== null && el?.closest(".markdown-parked") === null;
    });
    assert.ok(shown, "the restored place shows its text");
    again.assertNoProblems(["Failed to load resource"]);
  } finally {
    await again.close();
  }
});

test("a link from another document lands on its heading far down the long one", { timeout: 300000 }, async () => {
  const app = await startWeb({ name: "markdown-window-link", files: FILES });
  try {
    const page = await app.open();
    await page.waitForFunction(() => document.querySelectorAll(".tree-row").length >= 1);
    await page.keyboard.press("Control+KeyK");
    await page.locator(".spotlight-input").fill("index.md");
    await page.waitForFunction(() => document.querySelector(".spotlight-result .result-name")?.textContent === "index.md");
    await page.keyboard.press("Enter");
    await page.locator(".markdown-content a", { hasText: "On to stage 1200" }).click();
    const onTarget = () => {
      const h = document.querySelector('.markdown-content [id="stage-1200"]');
      const sheet = document.querySelector(".content-sheet");
      return (
        h !== null &&
        sheet.getAttribute("aria-busy") !== "true" &&
        Math.abs(h.getBoundingClientRect().top - sheet.getBoundingClientRect().top - 20) <= 2
      );
    };
    await page.waitForFunction(onTarget, null, { polling: 100, timeout: 30000 });
    // It stays there while the pieces around it are built and laid out.
    await page.waitForTimeout(1000);
    assert.ok(await page.evaluate(onTarget), "the heading moved away after the link landed on it");
    app.assertNoProblems(["Failed to load resource"]);
  } finally {
    await app.close();
  }
});
