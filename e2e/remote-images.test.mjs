// Remote images in a document, in quiren-web: a second local server stands for the remote host
// and counts what is asked of it. Opening the document asks nothing (no tracking pixel fires);
// a click on a placeholder loads that one image; the "Load remote images" setting loads the rest.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { withWeb } from "./web-harness.mjs";
import { openDocument, settled } from "./views.mjs";

// A 1×1 transparent PNG.
const PIXEL = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=",
  "base64",
);

async function countingServer() {
  const hits = new Map();
  const server = createServer((req, res) => {
    hits.set(req.url, (hits.get(req.url) ?? 0) + 1);
    res.writeHead(200, { "Content-Type": "image/png", "Cache-Control": "no-store" });
    res.end(PIXEL);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { hits, origin: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

describe("remote images", () => {
  it("are held back until clicked or allowed by the setting", async () => {
    const remote = await countingServer();
    try {
      const doc =
        `# Pictures\n\n![first](${remote.origin}/one.png)\n\n![second](${remote.origin}/two.png)\n\n` +
        `<p><img alt="third" src="${remote.origin}/three.png"></p>\n`;
      await withWeb({ files: { "pictures.md": doc }, name: "remote-images" }, async (app) => {
        const page = await app.open();
        await openDocument(app, { file: "pictures.md", ready: ".remote-image-placeholder" });
        await settled(page);
        const placeholders = page.locator(".markdown-content .remote-image-placeholder");
        assert.equal(await placeholders.count(), 3);
        assert.deepEqual(await placeholders.allTextContents(), ["first", "second", "third"]);
        // Give a request that should not happen the time to arrive.
        await page.waitForTimeout(500);
        assert.equal(remote.hits.size, 0, `asked for ${[...remote.hits.keys()]}`);

        await placeholders.first().click();
        const loaded = (alt) =>
          page.waitForFunction(
            (a) => [...document.querySelectorAll(".markdown-content img")].some((i) => i.alt === a && i.naturalWidth === 1),
            alt,
          );
        await loaded("first");
        assert.deepEqual([...remote.hits.keys()], ["/one.png"]);
        assert.equal(await placeholders.count(), 2);

        await page.locator('.bottom-bar button[title="Settings"]').click();
        await page.locator(".settings-open").first().waitFor();
        await page.locator('.toggle-chip:has-text("Load remote images")').click();
        await loaded("second");
        await loaded("third");
        assert.deepEqual([...remote.hits.keys()].sort(), ["/one.png", "/three.png", "/two.png"]);
        assert.equal(await placeholders.count(), 0);
        app.assertNoProblems();
      });
      // Each image was asked for once.
      assert.ok([...remote.hits.values()].every((n) => n === 1), JSON.stringify([...remote.hits]));
    } finally {
      remote.close();
    }
  });
});
