import { chromium } from "playwright-core";
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--headless", "--no-sandbox", "--disable-gpu"],
});
const page = await browser.newPage();
await page.goto("http://localhost:5199/dev/viewers.html?view=text");
await page.waitForFunction(() => window.__mounted !== undefined);
const r = await page.evaluate(async () => {
  const out = {};
  const { samples } = await import("/dev/samples.ts");
  const md = await samples.markdown(true);
  const san = await import("/src/viewers/sanitize.ts");
  let t = performance.now();
  san.sanitizeToFragment(md.content.html);
  out.sanitizeMs = performance.now() - t;
  out.htmlMB = md.content.html.length / 1e6;
  t = performance.now();
  const tpl = document.createElement("template");
  tpl.innerHTML = md.content.html;
  out.plainParseMs = performance.now() - t;
  const js = await samples.json(true);
  t = performance.now();
  const root = JSON.parse(js.content.raw);
  out.jsonParseMs = performance.now() - t;
  out.jsonMB = js.content.raw.length / 1e6;
  const jt = await import("/src/viewers/json-tree.ts");
  t = performance.now();
  const lines = jt.flattenJson(root, true, new Map());
  out.flattenMs = performance.now() - t;
  out.lines = lines.length;
  const code = await samples.code(true);
  const cl = await import("/src/viewers/code-limits.ts");
  t = performance.now();
  cl.gutterText(100000);
  out.gutterMs = performance.now() - t;
  const pre = document.createElement("pre");
  document.body.append(pre);
  t = performance.now();
  pre.textContent = code.content.raw;
  pre.getBoundingClientRect();
  out.preLayoutMs = performance.now() - t;
  return out;
});
console.log(r);
await browser.close();
