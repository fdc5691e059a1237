// Measures text contrast in every built-in theme and every view against quiren-web and prints
// a table of what falls below WCAG AA: axe-core's colour-contrast findings (text on what is
// painted behind it) and our own probe for placeholders and icons, which axe leaves out.
// Not a test: a tool for choosing theme colours.
//   QUIREN_WEB_BIN=… QUIREN_CMD_BIN=… QUIREN_E2E_OUT=e2e/output node e2e/contrast-report.mjs [theme…]
import { DOCUMENT_VIEWS, FILES, THEMES, openDocument, settled, useTheme } from "./views.mjs";
import { probeContrast, runAxe } from "./axe.mjs";
import { withWeb } from "./web-harness.mjs";

const PROBES = [
  { name: "search placeholder", selector: ".spotlight-input", kind: "placeholder", need: 4.5 },
  { name: "panel filter placeholder", selector: ".sidebar-search input", kind: "placeholder", need: 4.5 },
  { name: "bottom-bar icon", selector: '.bottom-bar button[title="Settings"]', kind: "icon", need: 3 },
  { name: "footer summary", selector: ".sheet-footer .summary", need: 4.5 },
  { name: "breadcrumb", selector: ".breadcrumbs .crumb", need: 4.5 },
];

const themes = process.argv.slice(2).length ? process.argv.slice(2) : THEMES;
const failures = [];
await withWeb({ files: FILES, name: "contrast", viewport: { width: 1400, height: 900 } }, async (app) => {
  const page = await app.open();
  for (const theme of themes) {
    await useTheme(app, theme);
    for (const view of DOCUMENT_VIEWS) {
      await openDocument(app, view);
      await settled(page);
      for (const v of await runAxe(page, { rules: ["color-contrast"] })) {
        for (const n of v.nodes) {
          const m = n.summary.match(/contrast of ([\d.]+).*foreground color: (#\w+).*background color: (#\w+)/s);
          failures.push({ theme, view: view.name, target: n.target, ratio: m?.[1], fg: m?.[2], bg: m?.[3] });
        }
      }
      for (const p of await probeContrast(page, PROBES)) {
        const need = PROBES.find((x) => x.name === p.name).need;
        if (!p.missing && p.ratio < need) failures.push({ theme, view: view.name, target: p.name, ratio: p.ratio, fg: p.fg, bg: p.bg });
      }
    }
  }
});

// One line per distinct (theme, target, ratio): the same rule fails the same way in many views.
const seen = new Map();
for (const f of failures) {
  const key = `${f.theme} ${f.target.replace(/:nth-child\(\d+\)/g, "")} ${f.ratio}`;
  if (!seen.has(key)) seen.set(key, { ...f, views: [] });
  seen.get(key).views.push(f.view);
}
for (const f of [...seen.values()].sort((a, b) => a.theme.localeCompare(b.theme) || a.target.localeCompare(b.target))) {
  console.log(`${f.theme.padEnd(9)} ${String(f.ratio).padStart(5)}  ${f.fg} on ${f.bg}  ${f.target}  [${[...new Set(f.views)].join(",")}]`);
}
console.log(`${seen.size} distinct failures`);
