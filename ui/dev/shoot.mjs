// node dev/shoot.mjs <url-query> <out.png> [actions-json]
import { chromium } from "playwright-core";
const [query, out, script] = process.argv.slice(2);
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
const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
const errors = [];
page.on("pageerror", (e) => errors.push(String(e)));
page.on("console", (m) => {
  if (m.type() === "error" || m.type() === "warning") errors.push(m.text());
});
await page.goto(`${process.env.HARNESS_URL ?? "http://localhost:5199/dev/viewers.html"}?${query}`);
await page.waitForFunction(() => window.__mounted !== undefined, null, { timeout: 60000 });
await page.waitForTimeout(800);
if (script) {
  const fn = new Function("page", `return (async () => { ${script} })()`);
  const r = await fn(page);
  if (r !== undefined) console.log(JSON.stringify(r));
}
await page.screenshot({ path: out });
console.log("mounted ms", await page.evaluate(() => window.__mounted), errors.length ? errors : "");
await browser.close();
