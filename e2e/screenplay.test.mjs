// The screenplay view in quiren-web with the full screenplay model: dual dialogue side by side,
// boneyard hidden, sections in the outline rather than the script, one character entry per
// person, notes in the margin, and the page view. The two sample screenplays of the Fountain
// corpus (kept beside the project) are opened too and photographed for comparison with their
// typeset PDFs.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { bins, startWeb } from "./web-harness.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const corpus = join(process.env.QUIREN_CORPORA_DIR ?? join(root, "../shared/corpora"), "fountain", "samples");
const SAMPLES = ["Brick-and-Steel.fountain", "The-Last-Birthday-Card.fountain"];
const haveSamples = SAMPLES.every((s) => existsSync(join(corpus, s)));

const SCRIPT = `Title: _**Night Ferry**_
Author: A. Reader
Contact:
    Harbour Office
    Pier 4

# ACT ONE

= Two keepers, one lamp.

INT. LIGHTHOUSE - NIGHT #1#

MARTA climbs the stairs. *Slowly.* [[Shorter?]]

MARTA (V.O.)
The lamp has to be lit.

ELIAS
It is lit.

MARTA ^
Then light it again.

/* INT. CUT SCENE - DAY

Nobody should see this line.
*/

## The crossing

EXT. HARBOUR - DAWN #2#

> THE END <

~Row, row, row

ELIAS (CONT'D)
(quietly)
Fine.
`;

// A heading and twenty-four lines of action fill 49 of page 1's 55 lines, so BOB's speech breaks
// after its second sentence; STEEL and BRICK speak at once, each with a note of the writer's.
const FILLER = Array.from({ length: 24 }, (_, i) => `Line ${i + 1}.`).join("\n\n");
const SPLIT = `INT. PIER - NIGHT

${FILLER}

BOB (V.O.)
I came here today. I wanted to say something about the lamp, and the sea, and you. It is late now and the ferry has gone. We stay. Go home.

STEEL
Screw retirement. [[louder here?]]

BRICK ^
Screw it, and screw the lamp. [[cut]]

Done.
`;

let app;
let page;
const doc = (rel) => join(app.workspace, rel);

before(async () => {
  const files = { "film/night-ferry.fountain": SCRIPT, "film/long-speech.fountain": SPLIT };
  if (haveSamples) for (const s of SAMPLES) files[`samples/${s}`] = readFileSync(join(corpus, s));
  app = await startWeb({ files, name: "screenplay" });
  page = app.page;
  await app.open();
});
after(async () => {
  await app?.close();
});

async function openFromTree(rel) {
  const path = doc(rel);
  for (const folder of [app.workspace, dirname(path)]) {
    const row = page.locator(`.tree-row[title="${folder}"]`);
    if ((await row.getAttribute("aria-expanded")) !== "true") await row.click();
  }
  await page.locator(`.file-card[title="${path}"]`).click();
  await page.locator(`.file-card.current[title="${path}"]`).waitFor();
  // The full model has arrived once the view offers its toolbar.
  await page.locator(".fountain-viewer .screenplay-tools").waitFor();
  await page.locator('.content-sheet:not([aria-busy="true"])').waitFor();
  return path;
}

const items = () =>
  page.locator(".context-panel .sidebar-item").evaluateAll((els) =>
    els.map((e) => [e.dataset.itemId, e.querySelector(".item-label").textContent, e.querySelector(".item-badge")?.textContent ?? ""]),
  );

function step(name, options, body = options) {
  return it(name, body === options ? {} : options, async () => {
    try {
      await body();
    } catch (e) {
      await app.screenshot(`failure-screenplay-${name.replace(/\W+/g, "-")}`).catch(() => {});
      throw e;
    }
  });
}

describe("screenplay view in quiren-web", () => {
  step("dual dialogue side by side, boneyard hidden, sections in the outline, characters merged", async () => {
    await openFromTree("film/night-ferry.fountain");
    const body = page.locator(".fountain-viewer .screenplay-body");

    const sides = page.locator(".dual-dialogue > .dual-side");
    assert.equal(await sides.count(), 2);
    const [left, right] = [await sides.nth(0).boundingBox(), await sides.nth(1).boundingBox()];
    assert.ok(Math.abs(left.y - right.y) < 2, `both speakers start on one line (${left.y} vs ${right.y})`);
    assert.ok(right.x >= left.x + left.width - 1, "the second speaker is to the right of the first");
    assert.deepEqual(await sides.locator(".character").allInnerTexts(), ["ELIAS", "MARTA"]);

    const text = await body.innerText();
    assert.ok(!text.includes("Nobody should see"), "boneyard is not shown");
    assert.ok(!text.includes("CUT SCENE"), "boneyard is not shown");
    assert.ok(!/[*_^]|\[\[|\/\*|#/.test(text.replace("Shorter?", "")), `no raw markup in: ${text}`);
    assert.ok(!text.includes("ACT ONE") && !text.includes("Two keepers"), "sections and synopses are not in the script");
    assert.equal(await body.locator(".centered").innerText(), "THE END");
    assert.equal(await body.locator(".centered").evaluate((el) => getComputedStyle(el).textAlign), "center");
    assert.equal(await body.locator(".lyric").evaluate((el) => getComputedStyle(el).fontStyle), "italic");
    assert.equal(await body.locator(".run-italic").first().innerText(), "Slowly.");
    assert.equal(await body.locator(".character .extension").first().innerText(), "(V.O.)");

    assert.deepEqual(await items(), [
      ["section-0", "ACT ONE", ""],
      ["synopsis-1", "= Two keepers, one lamp.", ""],
      ["scene-0", "1. INT. LIGHTHOUSE - NIGHT", "p. 1"],
      ["section-7", "The crossing", ""],
      ["scene-1", "2. EXT. HARBOUR - DAWN", "p. 1"],
      ["_characters_header", "Characters", ""],
      ["char-MARTA", "MARTA", "2"],
      ["char-ELIAS", "ELIAS", "2"],
    ]);
    assert.match(await page.locator(".sheet-footer .summary, .summary").first().innerText(), /^2 scenes · 1pp$/);

    // The margin note goes with the Notes toggle.
    assert.equal(await body.locator(".margin-note").innerText(), "Shorter?");
    await page.locator('.screenplay-tools button:has-text("Notes")').click();
    assert.equal(await body.locator(".margin-note").count(), 0);
    await page.locator('.screenplay-tools button:has-text("Notes")').click();

    // Choosing a section scrolls to its place.
    await page.locator('.context-panel .sidebar-item[data-item-id="section-7"]').click();
    await page.waitForFunction(() => document.querySelector(".content-sheet").scrollTop > 0);
    // The scroll is smooth: let it come to rest before the next step clicks the tools.
    await page.waitForFunction(async () => {
      const sheet = document.querySelector(".content-sheet");
      const before = sheet.scrollTop;
      await new Promise((r) => setTimeout(r, 150));
      return sheet.scrollTop === before;
    });
    await app.screenshot("screenplay-features");
  });

  step("the page view numbers its pages", async () => {
    await page.locator('.screenplay-tools button:has-text("Pages")').click();
    await page.waitForSelector(".script-page");
    const labels = await page.locator(".script-page").evaluateAll((els) => els.map((e) => e.getAttribute("aria-label")));
    assert.deepEqual(labels, ["Title page", "Page 1"]);
    await page.locator('.screenplay-tools button:has-text("Pages")').click();
  });

  step("a speech broken over a page end, and a dual pair's margin notes", async () => {
    await openFromTree("film/long-speech.fountain");
    const body = page.locator(".fountain-viewer .screenplay-body");

    // Both notes of the pair are shown, each beside the pair and clear of both its columns.
    const notes = body.locator(".margin-note");
    assert.deepEqual(await notes.allInnerTexts(), ["STEEL\nlouder here?", "BRICK\ncut"]);
    const sides = await body.locator(".dual-dialogue > .dual-side").evaluateAll((els) =>
      els.map((e) => {
        const r = e.getBoundingClientRect();
        return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
      }),
    );
    const boxes = await notes.evaluateAll((els) =>
      els.map((e) => {
        const r = e.getBoundingClientRect();
        return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
      }),
    );
    const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    for (const [i, note] of boxes.entries()) {
      assert.ok(note.right - note.left > 50, `note ${i} has room`);
      for (const side of sides) assert.ok(!overlap(note, side), `note ${i} clear of a column: ${JSON.stringify([note, side])}`);
    }
    assert.ok(!overlap(boxes[0], boxes[1]), "the two notes do not cover each other");
    const viewer = await page.locator(".fountain-viewer").boundingBox();
    assert.ok(boxes.every((b) => b.right <= viewer.x + viewer.width + 1), "notes stay inside the view");
    await body.locator(".dual-dialogue").evaluate((el) => el.scrollIntoView({ block: "center" }));
    await app.screenshot("screenplay-dual-notes");

    // The script reads the speech whole; the page view breaks it as typeset.
    assert.equal(await body.locator(".dialogue").first().innerText(), "I came here today. I wanted to say something about the lamp, and the sea, and you. It is late now and the ferry has gone. We stay. Go home.");
    await page.locator('.screenplay-tools button:has-text("Pages")').click();
    await page.waitForSelector(".script-page");
    const sheet = (n) => page.locator(`.script-page[aria-label="Page ${n}"] .screenplay-body`);
    const tail = await sheet(1).locator(":scope > p").evaluateAll((els) => els.slice(-3).map((e) => [e.className.split(" ")[0], e.innerText]));
    assert.deepEqual(tail, [
      ["character", "BOB(V.O.)"],
      ["dialogue", "I came here today. I wanted to say something about the lamp, and the sea, and you."],
      ["more", "(MORE)"],
    ]);
    const head = await sheet(2).locator(":scope > p").evaluateAll((els) => els.slice(0, 2).map((e) => [e.className.split(" ")[0], e.innerText]));
    assert.deepEqual(head, [
      ["character", "BOB(V.O.)(CONT'D)"],
      ["dialogue", "It is late now and the ferry has gone. We stay. Go home."],
    ]);
    // (MORE) stands at the cue's indent, right under the last line of the speech.
    const [cueBox, lastLine, more] = await sheet(1).locator(":scope > p").evaluateAll((els) =>
      els.slice(-3).map((e) => e.getBoundingClientRect().toJSON()),
    );
    assert.ok(Math.abs(more.left - cueBox.left) < 2, `(MORE) at the cue's indent (${more.left} vs ${cueBox.left})`);
    assert.ok(more.top - lastLine.bottom < 2, "(MORE) right under the speech");
    await page.setViewportSize({ width: 1200, height: 2000 });
    for (const n of [1, 2]) {
      const s = page.locator(`.script-page[aria-label="Page ${n}"]`);
      await s.evaluate((el) => el.scrollIntoView({ block: "start" }));
      await s.screenshot({ path: join(bins.out, `screenplay-long-speech-page-${n}.png`) });
    }
    await page.setViewportSize({ width: 1200, height: 800 });
    await page.locator('.screenplay-tools button:has-text("Pages")').click();
  });

  step("the two sample screenplays, photographed for comparison with their PDFs", { skip: !haveSamples }, async () => {
    for (const sample of SAMPLES) {
      await openFromTree(`samples/${sample}`);
      const name = sample.replace(".fountain", "");
      await app.screenshot(`screenplay-${name}`);
      // Further down, where dialogue, transitions and a centred title block appear.
      await page.locator(".content-sheet").evaluate((el) => (el.scrollTop = el.scrollHeight * 0.45));
      await app.screenshot(`screenplay-${name}-middle`);
      await page.locator('.screenplay-tools button:has-text("Pages")').click();
      const pages = await page.locator(".script-page").count();
      const reported = Number((await page.locator(".summary").first().innerText()).match(/(\d+)pp/)[1]);
      assert.equal(pages, reported + 1, "one sheet per script page, and the title page");
      // The first script page on its own, to lay beside page 2 of the PDF (its page 1 is the title).
      // A window tall enough for a whole page, so the sheet does not clip it.
      await page.setViewportSize({ width: 1200, height: 2000 });
      const first = page.locator(".script-page").nth(1);
      await first.evaluate((el) => el.scrollIntoView({ block: "start" }));
      await first.screenshot({ path: join(bins.out, `screenplay-${name}-page-1.png`) });
      await page.setViewportSize({ width: 1200, height: 800 });
      await page.locator('.screenplay-tools button:has-text("Pages")').click();
    }
  });

  step("nothing went wrong in the page", async () => {
    app.assertNoProblems();
  });
});
