// The JSON and YAML trees in quiren-web: a JSON value's path is shown, copied in both forms
// and jumped to; the key order toggles to the file's own and is kept in the sidecar; a YAML
// document shows as a tree whose aliases lead to their anchors.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { startWeb } from "./web-harness.mjs";

const JSON_TEXT = JSON.stringify({
  zeta: 1,
  alpha: { list: [10, 20, { deep: "here" }], flag: true },
  middle: "m",
});

const YAML_TEXT = `defaults: &base
  retries: 3
  timeout: 30
service:
  name: web
  settings: *base
`;

let app;
let page;

async function open(name, selector) {
  const root = page.locator(`.tree-row[title="${app.workspace}"]`);
  if ((await root.getAttribute("aria-expanded")) !== "true") await root.click();
  const path = join(app.workspace, name);
  await page.locator(`.file-card[title="${path}"]`).click();
  await page.locator(`.file-card.current[title="${path}"]`).waitFor();
  await page.locator(selector).first().waitFor();
  return path;
}

const clipboard = () => page.evaluate(() => navigator.clipboard.readText());
const lineTexts = () => page.locator(".json-line").allInnerTexts();

describe("data trees", () => {
  before(async () => {
    app = await startWeb({ files: { "data.json": JSON_TEXT, "config.yaml": YAML_TEXT } });
    page = await app.open();
    await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: app.origin });
  });
  after(async () => {
    await app?.close();
  });

  it("JSON: jumps to a typed path, shows and copies it in both forms", async () => {
    await open("data.json", ".json-line");
    await page.locator('input[aria-label="Path"]').fill("$.alpha.list[2].deep");
    await page.locator('input[aria-label="Path"]').press("Enter");
    const selected = page.locator(".json-line.selected");
    await selected.waitFor();
    assert.match(await selected.innerText(), /deep.*here/);

    await selected.click({ button: "right" });
    await page.getByRole("menuitem", { name: "Copy Path", exact: true }).click();
    await page.locator(".json-note", { hasText: "Path copied" }).waitFor();
    assert.equal(await clipboard(), "$.alpha.list[2].deep");
    await selected.click({ button: "right" });
    await page.getByRole("menuitem", { name: "Copy jq Path" }).click();
    assert.equal(await clipboard(), ".alpha.list[2].deep");
    await selected.click({ button: "right" });
    await page.getByRole("menuitem", { name: "Copy Value" }).click();
    assert.equal(await clipboard(), '"here"');

    await page.locator('input[aria-label="Path"]').fill("$.nowhere[3]");
    await page.locator('input[aria-label="Path"]').press("Enter");
    await page.locator(".json-note", { hasText: "No such path" }).waitFor();
  });

  it("JSON: the file's own key order is a toggle kept in the sidecar", async () => {
    const path = await open("data.json", ".json-line");
    const keysInOrder = async () =>
      (await lineTexts()).map((t) => /"?(zeta|alpha|middle)"?\s*:/.exec(t)?.[1]).filter(Boolean);
    assert.deepEqual(await keysInOrder(), ["alpha", "middle", "zeta"]);
    // The file's own order comes from the back end a moment after the toggle.
    const fileOrderShown = async () => {
      const deadline = Date.now() + 10000;
      let keys = await keysInOrder();
      while (keys.join() !== "zeta,alpha,middle" && Date.now() < deadline) {
        await new Promise((r) => setTimeout(r, 100));
        keys = await keysInOrder();
      }
      assert.deepEqual(keys, ["zeta", "alpha", "middle"]);
    };
    await page.locator(".json-order").click();
    await page.waitForFunction(() => document.querySelector(".json-order")?.getAttribute("aria-pressed") === "true");
    await fileOrderShown();
    const deadline = Date.now() + 20000;
    while (app.cmd("get_sidecar", { path })?.view?.key_order !== "File") {
      assert.ok(Date.now() < deadline, "the key order never reached the sidecar");
      await new Promise((r) => setTimeout(r, 100));
    }
    await open("config.yaml", ".yaml-viewer");
    await open("data.json", ".json-line");
    await page.waitForFunction(() => document.querySelector(".json-order")?.getAttribute("aria-pressed") === "true");
    await fileOrderShown();
  });

  it("YAML: a tree whose alias leads to its anchor", async () => {
    await open("config.yaml", ".yaml-viewer");
    await page.locator(".yaml-show", { hasText: "Tree" }).click();
    await page.locator(".yaml-tree-line").first().waitFor();
    assert.equal(await page.locator(".yaml-tree-anchor").first().innerText(), "&base");
    const alias = page.locator(".yaml-tree-alias");
    assert.equal(await alias.innerText(), "*base");
    await alias.click();
    const marked = page.locator(".yaml-tree-line.marked");
    await marked.waitFor();
    assert.match(await marked.innerText(), /defaults/);
    // The alias is a link, never a copy of what it names: "retries" shows once.
    assert.equal(await page.locator(".yaml-tree-key", { hasText: "retries" }).count(), 1);
    app.assertNoProblems();
  });
});
