// Connections that never finish a request — idle sockets, slowloris senders that drip a header
// byte at a time — against a running quiren-web: none of them may keep a real request from being
// answered, and the server closes them rather than holding them open for ever. Requests on a
// kept-alive connection (one after another, or several written at once) still all get answers.
// No browser: raw sockets and fetch.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import net from "node:net";
import http from "node:http";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { startServer } from "./web-harness.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Opens a socket to the server; resolves once connected. Records when the server closes it. */
function connect(port) {
  return new Promise((resolve, reject) => {
    const socket = net.connect({ host: "127.0.0.1", port });
    socket.closedByServer = false;
    socket.received = "";
    socket.on("data", (d) => (socket.received += d));
    socket.on("end", () => (socket.closedByServer = true));
    socket.on("close", () => (socket.closedByServer = true));
    socket.on("error", () => (socket.closedByServer = true));
    socket.once("connect", () => resolve(socket));
    socket.once("error", reject);
  });
}

/** Sends `text` on a fresh socket and collects everything until `done(received)` holds. */
async function exchange(port, writes, done, timeoutMs = 10000) {
  const socket = await connect(port);
  for (const w of writes) {
    if (typeof w === "number") await sleep(w);
    else socket.write(w);
  }
  const deadline = Date.now() + timeoutMs;
  while (!done(socket.received) && !socket.closedByServer && Date.now() < deadline) await sleep(20);
  socket.destroy();
  return socket.received;
}

// Status lines: a JSON body has no final newline, so one may follow it on the same line.
const responses = (text) => (text.match(/HTTP\/1\.1 \d{3} /g) ?? []).length;

/** Runs `body(srv, port, host)` against a fresh quiren-web; closes its sockets and the server. */
async function withServer(body) {
  const srv = await startServer({ files: { "a.md": "# A\n" } });
  const sockets = [];
  try {
    const port = Number(new URL(srv.origin).port);
    return await body(srv, port, `127.0.0.1:${port}`, sockets);
  } finally {
    for (const s of sockets) s.destroy();
    await srv.stop();
  }
}

describe("connections that never finish a request", () => {
  it("do not keep a real command from being answered, and are closed by the server", () => withServer(async (srv, port, host, sockets) => {
    // 200 sockets that connect and say nothing.
    const idle = [];
    for (let i = 0; i < 200; i++) idle.push(await connect(port));
    sockets.push(...idle);
    // 20 that start a request and send one more header line every second, never the end.
    const slow = [];
    for (let i = 0; i < 20; i++) {
      const s = await connect(port);
      s.write(`GET /api/events?token=${srv.token} HTTP/1.1\r\nHost: ${host}\r\n`);
      slow.push(s);
    }
    sockets.push(...slow);
    const drip = setInterval(() => {
      for (const s of slow) if (!s.closedByServer) s.write("X-Slow: 1\r\n");
    }, 1000);

    try {
      await sleep(1500);
      // Real requests, each on a new connection opened after all of the above: a command with
      // the token, and the page itself.
      for (let i = 0; i < 3; i++) {
        const started = Date.now();
        const reply = await srv.invoke("list_formats", {}, { signal: AbortSignal.timeout(5000) });
        assert.equal(reply.ok, true, JSON.stringify(reply));
        assert.ok(Date.now() - started < 5000);
        const page = await fetch(srv.pageUrl, { signal: AbortSignal.timeout(5000) });
        assert.equal(page.status, 200);
        await page.arrayBuffer();
        await sleep(500);
      }

      // None of them ever completed a request, so within the time allowed for one (plus some
      // slack for a loaded machine) the server has closed every one of them.
      const deadline = Date.now() + 25000;
      const open = () => [...idle, ...slow].filter((s) => !s.closedByServer).length;
      while (open() > 0 && Date.now() < deadline) await sleep(250);
      assert.equal(open(), 0, "connections that never sent a whole request are still open");
      // They got no answer: nothing was ever asked.
      assert.ok([...idle, ...slow].every((s) => s.received === ""));
    } finally {
      clearInterval(drip);
    }

    // The server is still fine afterwards.
    assert.equal((await srv.invoke("list_formats", {}, { signal: AbortSignal.timeout(5000) })).ok, true);
  }));

  it("answers every request on a kept-alive connection, whether sent one by one or all at once", () => withServer(async (srv, port, host) => {
    const call = (name, body) =>
      `POST /api/invoke/${name} HTTP/1.1\r\nHost: ${host}\r\nX-Quiren-Token: ${srv.token}\r\n` +
      `Content-Type: application/json\r\nContent-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`;
    const page = `GET ${new URL(srv.pageUrl).pathname}${new URL(srv.pageUrl).search} HTTP/1.1\r\nHost: ${host}\r\n\r\n`;

    const cases = [
      // one request, the answer, then the next on the same socket
      { name: "one after another", writes: [call("list_formats", "{}"), 300, page, 300, call("list_formats", "")], want: 3, commands: 2 },
      // pipelined: every request in one write
      { name: "all at once", writes: [call("list_formats", "{}") + page + call("list_formats", "{}")], want: 3, commands: 2 },
      // the body arrives well after the headers
      { name: "late body", writes: [call("list_formats", "{}").slice(0, -2), 1500, "{}", 300, page], want: 2, commands: 1 },
      // the request line and headers in small pieces, each arriving after a pause
      { name: "headers in pieces", writes: [...page.match(/[^]{1,7}/g).flatMap((p) => [p, 20])], want: 1, commands: 0 },
    ];
    for (const c of cases) {
      const received = await exchange(port, c.writes, (r) => responses(r) >= c.want);
      assert.equal(responses(received), c.want, `${c.name}: ${received.slice(0, 400)}`);
      assert.ok(!/HTTP\/1\.1 [45]\d\d/.test(received), `${c.name}: ${received.slice(0, 400)}`);
      assert.equal((received.match(/\{"ok":true/g) ?? []).length, c.commands, c.name);
      assert.equal((received.match(/<!doctype html>/gi) ?? []).length, c.want - c.commands, c.name);
    }
  }));

  it("closes a connection after a refusal, so a refused request cannot leave its body to be read as the next", () => withServer(async (srv, port, host) => {
    // No token: refused before its body is read. The body is itself a request with the token,
    // which must not be answered.
    const inner = `POST /api/invoke/list_formats HTTP/1.1\r\nHost: ${host}\r\nX-Quiren-Token: ${srv.token}\r\n` +
      `Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}`;
    const outer = `POST /api/invoke/list_formats HTTP/1.1\r\nHost: ${host}\r\nContent-Type: application/json\r\n` +
      `Content-Length: ${Buffer.byteLength(inner)}\r\n\r\n${inner}`;
    const received = await exchange(port, [outer], () => false, 4000);
    assert.equal(responses(received), 1, received);
    assert.match(received, /^HTTP\/1\.1 403 /);
    // and says so, so that a client does not send its next request on it
    assert.match(received, /\r\nConnection: close\r\n/i);
    assert.doesNotMatch(received, /"ok":true/);
  }));

  it("still tells a page that was refused a stream what happened, when it asks", () => withServer(async (srv) => {
    const openStream = () =>
      new Promise((resolve, reject) => {
        const req = http.get(`${srv.origin}/api/events?token=${srv.token}`, { agent: false }, (res) => resolve({ req, res }));
        req.on("error", reject);
      });
    const streams = [];
    try {
      for (let i = 0; i < 6; i++) streams.push(await openStream());
      const refused = await openStream();
      streams.push(refused);
      assert.equal(refused.res.statusCode, 503);

      const poll = async (after) => {
        const r = await fetch(`${srv.origin}/api/events?poll&token=${srv.token}${after === undefined ? "" : `&after=${after}`}`,
                              { signal: AbortSignal.timeout(5000) });
        assert.equal(r.status, 200);
        return r.json();
      };
      const start = await poll();
      assert.deepEqual(start.events, []);
      const created = join(srv.workspace, "polled.md");
      writeFileSync(created, "# Polled\n");
      let cursor = start.next;
      const seen = [];
      for (let i = 0; i < 40 && !seen.some((e) => e.data.kind === "Created" && e.data.path === created); i++) {
        await sleep(250);
        const got = await poll(cursor);
        assert.equal(got.missed, false);
        seen.push(...got.events);
        cursor = got.next;
      }
      assert.ok(seen.some((e) => e.event === "file_event" && e.data.kind === "Created" && e.data.path === created),
                JSON.stringify(seen));
      // Asking again with the latest number brings nothing twice.
      assert.deepEqual((await poll(cursor)).events, []);
      // The token is needed here too, and the number must be one.
      assert.equal((await fetch(`${srv.origin}/api/events?poll`)).status, 403);
      assert.equal((await fetch(`${srv.origin}/api/events?poll&after=x&token=${srv.token}`)).status, 400);
    } finally {
      for (const s of streams) s.req.destroy();
    }
  }));
});
