// Runs the built page in headless Chromium. Without a host the page has no command bridge, so
// it shows its built-in sample and keeps settings in local storage: that is what these tests
// observe. Build first (npm run build).
import { chromium } from "playwright-core";
import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const dist = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../dist");
const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
};

export async function startStaticServer() {
  if (!fs.existsSync(path.join(dist, "index.html")))
    throw new Error("ui/dist is missing: run npm run build first");
  const server = http.createServer((req, res) => {
    let p = decodeURIComponent(new URL(req.url, "http://x").pathname);
    if (p === "/") p = "/index.html";
    const file = path.join(dist, p);
    if (!file.startsWith(dist + path.sep) || !fs.existsSync(file)) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { "content-type": TYPES[path.extname(file)] ?? "application/octet-stream" });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() };
}

export async function launch() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

export function storedSettings(patch = {}) {
  const base = {
    directories: [],
    defaults: { enabled_formats: ["markdown"] },
    appearance: {
      theme: "midnight",
      font: "serif",
      font_size: 18,
      vibrancy: true,
      board_opacity: 0.8,
      board_follows: "theme",
      quick_selector_themes: [],
    },
    layout: {
      left_sidebar_width: 240,
      right_sidebar_width: 260,
      island_position: "Bottom",
      left_sidebar_visible: true,
      right_sidebar_visible: true,
      bottom_bar_height: 36,
      sheet_radius: 10,
      sidebar_footer_height: 180,
    },
    onboarded: true,
  };
  return {
    ...base,
    ...patch,
    appearance: { ...base.appearance, ...patch.appearance },
    layout: { ...base.layout, ...patch.layout },
  };
}

// A fresh page whose local storage starts with the given settings. Every write of the settings
// key is counted in window.__settingsWrites.
export async function openPage(browser, url, settings = storedSettings()) {
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  await context.addInitScript(
    (initial) => {
      if (!sessionStorage.getItem("seeded")) {
        sessionStorage.setItem("seeded", "1");
        localStorage.clear();
        if (initial) localStorage.setItem("quiren2-settings", initial);
      }
      window.__settingsWrites = 0;
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (key, value) {
        if (key === "quiren2-settings") window.__settingsWrites++;
        return setItem.call(this, key, value);
      };
    },
    settings ? JSON.stringify(settings) : null,
  );
  const page = await context.newPage();
  const external = [];
  page.on("request", (r) => {
    if (!r.url().startsWith(url) && !r.url().startsWith("data:")) external.push(r.url());
  });
  await page.goto(url);
  await page.waitForSelector(".content-sheet, .onboarding");
  return { page, context, external };
}

export const saved = (page) =>
  page.evaluate(() => JSON.parse(localStorage.getItem("quiren2-settings") ?? "null"));
export const writes = (page) => page.evaluate(() => window.__settingsWrites);
export const box = (page, selector) => page.locator(selector).first().boundingBox();
export const cssVar = (page, name) =>
  page.evaluate((n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim(), name);
