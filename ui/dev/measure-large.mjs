// Opens each large sample in the production-built harness and prints time to the first frame
// after mounting and the page's JS heap. Build and serve first:
//   npx vite build --config dev/vite.harness.config.ts && (cd /tmp/harness-dist && python3 -m http.server 5200)
//   node dev/measure-large.mjs
import { chromium } from "playwright-core";
import { loadavg } from "node:os";
const base = process.env.HARNESS_URL ?? "http://127.0.0.1:5200/dev/viewers.html";
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: [
    "--headless",
    "--no-sandbox",
    "--disable-gpu",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--enable-precise-memory-info",
  ],
});
console.log(`load average ${loadavg()[0].toFixed(1)}`);
for (const view of ["csv", "json", "code", "markdown", "text"]) {
  const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  await page.goto(`${base}?view=${view}&size=large&theme=midnight`);
  await page.waitForFunction(() => window.__mounted !== undefined, null, { timeout: 120000 });
  await page.waitForTimeout(1000);
  const r = await page.evaluate(() => ({
    ms: Math.round(window.__mounted),
    heapMB: Math.round(performance.memory.usedJSHeapSize / 1e6),
    elements: document.getElementsByTagName("*").length,
  }));
  console.log(
    `${view.padEnd(9)} first frame ${String(r.ms).padStart(6)} ms   heap ${String(r.heapMB).padStart(4)} MB   elements ${r.elements}`,
  );
  await page.close();
}
await browser.close();
