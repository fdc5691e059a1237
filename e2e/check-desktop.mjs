// Checks the reports the smoke-test hook of quiren wrote in the two desktop runs.
import { readFileSync } from "node:fs";
import assert from "node:assert/strict";

const out = process.argv[2];
const read = (name) => JSON.parse(readFileSync(`${out}/${name}`, "utf8"));
const first = read("desktop-first/report.json");
const second = read("desktop-second/report.json");
const state = read("window-state.json");

for (const [name, r] of [["first", first], ["second", second]]) {
  assert.equal(r.error, undefined, `${name}: ${r.error}`);
  assert.match(r.location, /^quiren:\/\/app\//, `${name}: page served from the app scheme`);
  // The title names the open document once there is one (the welcome document at first start).
  assert.match(r.title, /^(Welcome to Quiren\.md — )?Quiren$/, `${name}: title ${r.title}`);
  assert.ok(r.app_children > 0, `${name}: the page mounted`);
  assert.equal(r.transport, "desktop", `${name}: the page picked the WebKit bridge`);
  // Command round trips through the bridge, with exact replies.
  assert.equal(r.settings.ok, true, `${name}: get_settings answered ${JSON.stringify(r.settings)}`);
  assert.equal(typeof r.settings.value.onboarded, "boolean");
  assert.equal(r.formats_ok, true);
  assert.equal(r.formats_count, 8);
  assert.deepEqual(r.unknown, { ok: false, error: "command no_such_command not found" });
  // Malformed messages and refused operations reject; none crashed the host.
  assert.deepEqual(r.refused, [
    "bridge message is not JSON",
    "bridge message is not an object",
    "bridge message needs exactly one of `invoke` or `shell`",
    "unknown shell operation `readFile`",
    "writing is allowed only to the file just chosen in the save dialog",
  ]);
  // A "file_event" pushed from another thread reached the page's listeners, intact.
  assert.deepEqual(r.events, [{ kind: "Created", path: "/smoke/événement.md" }]);
  assert.ok(r.startup_ms.painted > 0 && r.startup_ms.painted >= r.startup_ms.loaded);
}

// First launch opens at 500 × 600; onboarding's resize is kept and restored.
const scale = first.scale;
assert.deepEqual(first.initial_size, { width: 500, height: 600 }, "first launch size");
assert.deepEqual(first.size, { width: 1200, height: 800 });
assert.deepEqual(second.size, { width: 1200, height: 800 }, "second launch restored the size");
assert.deepEqual(Object.keys(state.main), [
  "width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible", "decorated", "fullscreen",
]);
assert.equal(state.main.width, 1200 * scale);
assert.equal(state.main.height, 800 * scale);
assert.equal(state.main.maximized, false);

console.log(`desktop smoke passed (first paint ${first.startup_ms.painted.toFixed(0)} ms, ` +
  `second ${second.startup_ms.painted.toFixed(0)} ms after main)`);
