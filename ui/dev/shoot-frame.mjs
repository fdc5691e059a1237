// Screenshot of the real page (no host: it shows its built-in welcome sample).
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
const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
const errors = [];
page.on("pageerror", (e) => errors.push(String(e)));
await page.goto(process.env.PAGE_URL ?? "http://localhost:5199/");
await page.waitForTimeout(4000);
const started = page.getByText("Get Started");
if (await started.count()) await started.click();
await page.waitForTimeout(3000);
await page.screenshot({ path: process.argv[2] ?? "/tmp/frame.png" });
console.log(errors);
await browser.close();
