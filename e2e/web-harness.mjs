// Shared set-up for the end-to-end tests that drive quiren-web from headless Chromium: a
// throwaway HOME with XDG folders, an optional fixture workspace and configuration written through
// quiren-cmd, the server started on loopback, and a Chromium page that reports page errors.
//
//   const app = await startWeb({ files: { "notes/a.md": "# A\n" }, onboarded: true });
//   await app.open();            // loads the page and waits for the main layout
//   ...
//   await app.close();
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, writeFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { createRequire } from "node:module";
import assert from "node:assert/strict";

const require = createRequire(new URL("../ui/package.json", import.meta.url));
const { chromium } = require("playwright-core");

export const bins = {
  web: process.env.QUIREN_WEB_BIN,
  cmd: process.env.QUIREN_CMD_BIN,
  out: process.env.QUIREN_E2E_OUT,
};

export function requireBins() {
  assert.ok(bins.web && bins.cmd && bins.out, "QUIREN_WEB_BIN, QUIREN_CMD_BIN and QUIREN_E2E_OUT must be set");
}

/** Writes `files` (relative path → text or Buffer) under `root`. */
export function writeTree(root, files) {
  for (const [rel, body] of Object.entries(files)) {
    const file = join(root, rel);
    mkdirSync(dirname(file), { recursive: true });
    writeFileSync(file, body);
  }
}

/**
 * Starts quiren-web in a fresh HOME, without a browser (see startWeb for the options).
 * Returns { home, workspace, env, pageUrl, origin, token, server, stderr, cmd, invoke, stop }.
 */
export async function startServer(options = {}) {
  requireBins();
  const restart = !!options.home;
  const home = options.home ?? mkdtempSync(join(tmpdir(), "quiren-e2e-"));
  const env = {
    PATH: process.env.PATH,
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CACHE_HOME: join(home, ".cache"),
    GSETTINGS_BACKEND: "memory",
  };
  const workspace = join(home, "workspace");
  mkdirSync(workspace, { recursive: true });
  if (!restart) writeTree(workspace, options.files ?? {});

  const cmd = (...args) => execFileSync(bins.cmd, args, { env, encoding: "utf8" });
  if (!restart && (options.onboarded !== false || options.config)) {
    let config = JSON.parse(cmd("get_settings"));
    if (options.onboarded !== false) {
      config.onboarded = true;
      config.directories = [{ path: workspace, enabled_formats: null }];
    }
    if (options.config) config = options.config(config) ?? config;
    cmd("update_settings", JSON.stringify({ newConfig: config }));
  }

  const server = spawn(bins.web, [], { env, stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  server.stderr.on("data", (d) => (stderr += d));
  const pageUrl = await new Promise((resolve, reject) => {
    let text = "";
    server.stdout.on("data", (d) => {
      text += d;
      const m = text.match(/serving at (http:\/\/\S+)/);
      if (m) resolve(m[1]);
    });
    server.on("exit", (code) => reject(new Error(`quiren-web exited (${code}): ${stderr}`)));
    setTimeout(() => reject(new Error("quiren-web printed no address")), 30000);
  });
  const url = new URL(pageUrl);
  const token = url.searchParams.get("token");

  return {
    home, workspace, env, pageUrl, origin: url.origin, token, server,
    get stderr() { return stderr; },
    /** Runs a command through quiren-cmd in the same HOME; returns its parsed JSON reply. */
    cmd: (name, args) => JSON.parse(cmd(name, ...(args === undefined ? [] : [JSON.stringify(args)]))),
    /** Calls a command over HTTP the way the page does; returns { ok, value | error }. */
    invoke: async (name, args = {}, init = {}) => {
      const r = await fetch(`${url.origin}/api/invoke/${name}`, {
        method: "POST", headers: { "X-Quiren-Token": token, "Content-Type": "application/json" },
        body: JSON.stringify(args), ...init,
      });
      return r.json();
    },
    /** Ends the server (SIGTERM, then SIGKILL if it hangs) and removes its HOME unless kept. */
    stop: async ({ keepHome = false } = {}) => {
      const gone = server.exitCode !== null || server.signalCode !== null;
      const exited = gone ? Promise.resolve() : new Promise((r) => server.once("exit", r));
      server.kill("SIGTERM");
      // A server that ignores the request is not left behind holding the HOME.
      const stuck = setTimeout(() => server.kill("SIGKILL"), 10000);
      await exited;
      clearTimeout(stuck);
      if (!keepHome) rmSync(home, { recursive: true, force: true });
    },
  };
}

/**
 * Starts quiren-web in a fresh HOME.
 * options.files      fixture files for the workspace folder (HOME/workspace)
 * options.onboarded  write an onboarded configuration with the workspace folder (default true)
 * options.config     function(config) → config, applied before it is stored
 * options.viewport   Chromium viewport (default 1200 × 800)
 * options.home       reuse this HOME as it is (a restart): no fixture files or configuration are
 *                    written; close({ keepHome: true }) leaves a HOME in place for that
 */
export async function startWeb(options = {}) {
  const srv = await startServer(options);
  const { home, workspace, env, pageUrl, token, server } = srv;

  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
  const context = await browser.newContext({
    viewport: options.viewport ?? { width: 1200, height: 800 },
    acceptDownloads: true,
  });
  const page = await context.newPage();
  page.setDefaultTimeout(30000);
  const problems = [];
  page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
  page.on("console", (m) => {
    if (m.type() === "error") problems.push(`console: ${m.text()}`);
  });

  const app = {
    home, workspace, env, pageUrl, origin: srv.origin, token, browser, context, page, problems,
    server, get stderr() { return srv.stderr; },
    cmd: srv.cmd,
    invoke: srv.invoke,
    /** Loads the page and waits until start-up is over (the loading screen is gone). */
    open: async () => {
      await page.goto(pageUrl);
      await page.waitForFunction(() => window.__quirenTransport === "web");
      await page.waitForFunction(() => !document.querySelector(".loading-screen"));
      return page;
    },
    screenshot: (name) => page.screenshot({ path: join(bins.out, `${name}.png`) }),
    /** Fails when the page reported errors other than those matching `allowed`. */
    assertNoProblems: (allowed = []) => {
      assert.deepEqual(problems.filter((p) => !allowed.some((a) => p.includes(a))), []);
    },
    close: async ({ keepHome = false } = {}) => {
      await browser.close().catch(() => {});
      await srv.stop({ keepHome });
    },
  };
  return app;
}

/** Runs `body(app)` against a fresh quiren-web and always cleans up. */
export async function withWeb(options, body) {
  const app = await startWeb(options);
  try {
    return await body(app);
  } catch (e) {
    await app.screenshot(`failure-${(options.name ?? "web").replace(/\W+/g, "-")}`).catch(() => {});
    throw e;
  } finally {
    await app.close();
  }
}
