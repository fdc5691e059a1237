// Drives quiren-web from headless Chromium: the token gate, command round trips over HTTP, the
// page choosing the web transport, and a real "file_event" from the workspace watcher.
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, writeFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createRequire } from "node:module";
import assert from "node:assert/strict";
import http from "node:http";

const require = createRequire(new URL("../ui/package.json", import.meta.url));
const { chromium } = require("playwright-core");

const bin = process.env.QUIREN_WEB_BIN;
const cmd = process.env.QUIREN_CMD_BIN;
const out = process.env.QUIREN_E2E_OUT;
assert.ok(bin && cmd && out, "QUIREN_WEB_BIN, QUIREN_CMD_BIN and QUIREN_E2E_OUT must be set");

const home = mkdtempSync(join(tmpdir(), "quiren-e2e-"));
const env = {
  PATH: process.env.PATH,
  HOME: home,
  XDG_CONFIG_HOME: join(home, ".config"),
  XDG_DATA_HOME: join(home, ".local/share"),
  XDG_CACHE_HOME: join(home, ".cache"),
  GSETTINGS_BACKEND: "memory",
};
const workspace = join(home, "workspace");
mkdirSync(join(workspace, "notes"), { recursive: true });
writeFileSync(join(workspace, "notes", "first.md"), "# First\n\nHello.\n");

// An onboarded configuration with one workspace folder, written through the command table.
const run = (...args) => execFileSync(cmd, args, { env, encoding: "utf8" });
const config = JSON.parse(run("get_settings"));
config.onboarded = true;
config.directories = [{ path: workspace, enabled_formats: null }];
run("update_settings", JSON.stringify({ newConfig: config }));

const server = spawn(bin, [], { env, stdio: ["ignore", "pipe", "pipe"] });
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
  setTimeout(() => reject(new Error("quiren-web printed no address")), 20000);
});

let browser;
try {
  const url = new URL(pageUrl);
  const token = url.searchParams.get("token");
  const origin = url.origin;
  assert.equal(url.hostname, "127.0.0.1");
  assert.match(token, /^[0-9a-f]{64}$/);

  // Listening on loopback only: the kernel's socket table shows 127.0.0.1 for our port.
  const port = Number(url.port).toString(16).toUpperCase().padStart(4, "0");
  const listening = readFileSync("/proc/net/tcp", "utf8").split("\n").filter((l) => l.split(/\s+/)[4] === "0A");
  const ours = listening.filter((l) => l.split(/\s+/)[2].endsWith(`:${port}`));
  assert.deepEqual(ours.map((l) => l.split(/\s+/)[2]), [`0100007F:${port}`]);

  // --- the token gate ---------------------------------------------------------------------
  const json = { "Content-Type": "application/json" };
  const invoke = (name, body, headers = { "X-Quiren-Token": token, ...json }) =>
    fetch(`${origin}/api/invoke/${name}`, { method: "POST", headers, body });
  // The page lives under a path of its own this launch; its address carries the token.
  const pagePath = url.pathname;
  assert.match(pagePath, /^\/[0-9a-f]{16}\/$/);
  for (const [what, response] of [
    ["page without token", await fetch(`${origin}/`)],
    ["page with a wrong token", await fetch(`${origin}/?token=${"0".repeat(64)}`)],
    ["this launch's page without token", await fetch(`${origin}${pagePath}`)],
    ["asset without cookie", await fetch(`${origin}/index.html`)],
    ["this launch's asset without cookie", await fetch(`${origin}${pagePath}index.html`)],
    ["command without token", await invoke("list_formats", "", json)],
    ["events without token", await fetch(`${origin}/api/events`)],
  ]) {
    assert.equal(response.status, 403, what);
  }

  // Loading the page hands out a cookie for its own files only: host-only, limited to this
  // launch's path, holding a key that is not the token.
  const pageResponse = await fetch(pageUrl);
  assert.equal(pageResponse.status, 200);
  const setCookie = pageResponse.headers.get("set-cookie");
  const cookieMatch = setCookie.match(/^(quiren_page_[0-9a-f]{16})=([0-9a-f]{64}); Path=(\/[0-9a-f]{16}\/); HttpOnly; SameSite=Strict$/);
  assert.ok(cookieMatch, setCookie);
  const [, cookieName, cookieValue, cookiePath] = cookieMatch;
  assert.equal(cookiePath, pagePath);
  assert.notEqual(cookieValue, token);
  assert.ok(!/domain=/i.test(setCookie));
  assert.match(pageResponse.headers.get("content-security-policy"), /frame-ancestors 'none'/);
  assert.equal(pageResponse.headers.get("x-frame-options"), "DENY");
  const pageCookie = `${cookieName}=${cookieValue}`;
  const oldCookie = `quiren_token_${url.port}=${token}`;  // what earlier builds set
  // The cookie opens the page's files and nothing else; neither it nor the token as a cookie
  // authorises commands, events or document images.
  const script = (await pageResponse.text()).match(/src="\.\/(assets\/[^"]+\.js)"/)[1];
  assert.equal((await fetch(`${origin}${pagePath}${script}`, { headers: { Cookie: pageCookie } })).status, 200);
  assert.equal((await fetch(`${origin}${pagePath}${script}`)).status, 403);
  // The page itself still wants the token (so a frame on another page, which the browser sends
  // the cookie with, gets nothing), and the cookie does not stand in for a missing file.
  assert.equal((await fetch(`${origin}${pagePath}`, { headers: { Cookie: pageCookie } })).status, 403);
  assert.equal((await fetch(`${origin}${pagePath}no-such-file`, { headers: { Cookie: pageCookie } })).status, 404);
  for (const cookie of [pageCookie, oldCookie, `${pageCookie}; ${oldCookie}`]) {
    assert.equal((await invoke("list_formats", "{}", { Cookie: cookie, ...json })).status, 403, cookie);
    assert.equal((await fetch(`${origin}/api/events`, { headers: { Cookie: cookie } })).status, 403, cookie);
    assert.equal((await fetch(`${origin}/_doc-image?path=%2Fx.png`, { headers: { Cookie: cookie } })).status, 403,
                 cookie);
  }
  // Commands take the token from the header only, and a JSON body only (anything else would let
  // a foreign page's form or text/plain request through without a preflight).
  assert.equal((await fetch(`${origin}/api/invoke/list_formats?token=${token}`, { method: "POST", headers: json,
                                                                                    body: "{}" })).status, 403);
  for (const type of ["text/plain", "application/x-www-form-urlencoded", "multipart/form-data; boundary=x"]) {
    const r = await invoke("list_formats", "{}", { "X-Quiren-Token": token, "Content-Type": type });
    assert.equal(r.status, 415, type);
    assert.match(await r.text(), /Content-Type: application\/json/);
  }
  // The address older launches printed still finds the page.
  const redirected = await fetch(`${origin}/?token=${token}`, { redirect: "manual" });
  assert.equal(redirected.status, 303);
  assert.equal(redirected.headers.get("location"), pageUrl);

  // --- only its own page: with the token, but from another page's origin or under another
  // host name (DNS rebinding), nothing runs
  const rawStatus = (path, headers) =>
    new Promise((resolve, reject) => {
      const req = http.request(`${origin}${path}`, { method: "POST", headers }, (res) => {
        res.resume();
        resolve(res.statusCode);
      });
      req.on("error", reject);
      req.end("{}");
    });
  for (const [what, headers, status] of [
    ["another local page's origin", { "X-Quiren-Token": token, Origin: "http://127.0.0.1:8000", ...json }, 403],
    ["a rebound host name", { "X-Quiren-Token": token, Host: `rebound.example:${url.port}`, ...json }, 403],
    ["the page's own origin", { "X-Quiren-Token": token, Origin: origin, ...json }, 200],
  ]) {
    assert.equal(await rawStatus("/api/invoke/list_formats", headers), status, what);
  }

  // --- command round trips over HTTP ----------------------------------------------------------
  const reply = async (name, body) => {
    const r = await invoke(name, body);
    assert.equal(r.status, 200);
    return r.json();
  };
  const formats = await reply("list_formats", "");
  assert.equal(formats.ok, true);
  assert.equal(formats.value.length, 8);
  assert.deepEqual(await reply("get_recent_files", JSON.stringify({ limit: -1 })), {
    ok: false,
    error: "invalid args `limit` for command `get_recent_files`: invalid value: integer `-1`, expected u32",
  });
  assert.deepEqual(await reply("nope", "{}"), { ok: false, error: "command nope not found" });
  assert.equal((await reply("get_settings", "not json")).ok, false);
  // A body announced as larger than any page message is refused before it is read.
  const tooLarge = await new Promise((resolve, reject) => {
    const req = http.request(`${origin}/api/invoke/get_settings`, {
      method: "POST",
      headers: { "X-Quiren-Token": token, "Content-Length": String(65 * 1024 * 1024), ...json },
    }, (res) => resolve(res.statusCode));
    req.on("error", reject);
    req.write("{");
  });
  assert.equal(tooLarge, 413);

  // --- event streams cannot take the threads that answer commands ----------------------------
  const openStream = () =>
    new Promise((resolve, reject) => {
      const req = http.get(`${origin}/api/events?token=${token}`, { agent: false }, (res) => resolve({ req, res }));
      req.on("error", reject);
    });
  const streams = [];
  for (let i = 0; i < 6; i++) {
    const s = await openStream();
    assert.equal(s.res.statusCode, 200, `stream ${i + 1}`);
    streams.push(s);
  }
  const refused = await openStream();
  assert.equal(refused.res.statusCode, 503);
  const refusal = await new Promise((r) => {
    let text = "";
    refused.res.on("data", (d) => (text += d));
    refused.res.on("end", () => r(text));
  });
  assert.match(refusal, /Too many Quiren pages/);
  // With every stream taken, commands still answer, several at once.
  const answers = await Promise.all(Array.from({ length: 8 }, () => reply("list_formats", "")));
  assert.ok(answers.every((a) => a.ok === true));
  // Closing a page frees its place (noticed at the stream's next keep-alive).
  for (const s of streams) s.req.destroy();
  let again;
  for (let i = 0; i < 40; i++) {
    again = await openStream();
    if (again.res.statusCode === 200) break;
    again.req.destroy();
    await new Promise((r) => setTimeout(r, 500));
  }
  assert.equal(again.res.statusCode, 200);
  again.req.destroy();
  // Let every freed stream be noticed before the browser opens its own.
  await new Promise((r) => setTimeout(r, 6000));

  // --- the page in Chromium -------------------------------------------------------------------
  browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
  const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  const problems = [];
  page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
  page.on("console", (m) => {
    if (m.type() === "error") problems.push(`console: ${m.text()}`);
  });
  const settingsCall = page.waitForResponse((r) => r.url().endsWith("/api/invoke/get_settings"));
  const eventStream = page.waitForRequest((r) => r.url().includes("/api/events"));
  await page.goto(pageUrl);
  assert.equal(await page.evaluate(() => window.__quirenTransport), "web");
  const settingsReply = await (await settingsCall).json();
  assert.equal(settingsReply.ok, true, "the page loaded its settings through the web transport");
  assert.equal(settingsReply.value.onboarded, true);
  await eventStream;  // an onboarded page subscribes to "file_event"

  // A file created in the watched folder reaches the page as "file_event", and the page
  // rescans the tree because of it.
  await page.evaluate(() => {
    window.__events = [];
    const token = new URLSearchParams(location.search).get("token");
    const source = new EventSource(`/api/events?token=${token}`);
    source.addEventListener("file_event", (e) => window.__events.push(JSON.parse(e.data)));
    return new Promise((resolve) => (source.onopen = resolve));
  });
  const rescan = page.waitForRequest((r) => r.url().endsWith("/api/invoke/scan_directory"), { timeout: 15000 });
  const created = join(workspace, "notes", "second.md");
  writeFileSync(created, "# Second\n");
  await page.waitForFunction((p) => window.__events.some((e) => e.kind === "Created" && e.path === p), created,
                             { timeout: 15000 });
  await rescan;

  // The page's own policy refuses remote scripts.
  const blocked = await page.evaluate(() => new Promise((resolve) => {
    document.addEventListener("securitypolicyviolation", (e) => resolve(e.violatedDirective), { once: true });
    const s = document.createElement("script");
    s.src = "https://example.com/x.js";
    document.head.appendChild(s);
    setTimeout(() => resolve(null), 3000);
  }));
  assert.equal(blocked, "script-src-elem");

  // Printing shows the document in a frame that may not run script: its markup loads under the
  // page's policy, its script never runs.
  const printed = await page.evaluate(() => new Promise((resolve) => {
    const frame = document.createElement("iframe");
    frame.setAttribute("sandbox", "allow-same-origin allow-modals");
    frame.srcdoc = '<p id="x">printed</p><script>parent.__documentScriptRan = true;</script>';
    frame.onload = () => resolve({
      text: frame.contentDocument && frame.contentDocument.getElementById("x")?.textContent,
      ran: window.__documentScriptRan === true,
    });
    document.body.appendChild(frame);
    setTimeout(() => resolve({ text: "timed out", ran: null }), 5000);
  }));
  assert.deepEqual(printed, { text: "printed", ran: false });

  await page.waitForTimeout(500);
  await page.screenshot({ path: join(out, "web.png") });
  // The two refusals provoked above are expected; nothing else may go wrong.
  assert.deepEqual(problems.filter((p) => !p.includes("example.com") && !p.includes("about:srcdoc")), []);
  console.log("quiren-web passed");
} finally {
  if (browser) await browser.close();
  server.kill("SIGTERM");
  rmSync(home, { recursive: true, force: true });
}
