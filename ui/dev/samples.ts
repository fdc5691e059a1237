// Sample payloads in the shapes the back end answers with, small and large.
import highlighterSource from "../src/viewers/highlighter.ts?raw";

export interface Sample {
  view: unknown;
  content: unknown;
  filePath: string | null;
}

const mdSection = (n: number) => `<h2 id="section-${n}">Section ${n}: On reading</h2>
<p>Reading is a <strong>quiet</strong> craft. A good reader sheet keeps <em>line length</em> near seventy characters,
leaves room in the margins and never hurries the eye. See <a href="#getting-started">the start</a>,
<a href="notes/other.md">another note</a> or <a href="https://example.org/typography">a page on typography</a>.</p>
<h3 id="a-note-on-design-${n}">A note on design</h3>
<blockquote><p>Typography exists to honour content.</p></blockquote>
<ul><li>Serif faces for long reading</li><li>Generous leading, about 1.7</li><li>Muted chrome, bright text</li></ul>
<ol><li>Open a folder</li><li>Pick a document</li><li>Read</li></ol>
<pre><code class="language-rust">fn main() {
    println!("hello, reader");
}
</code></pre>
<table><thead><tr><th>Format</th><th style="text-align: right">Extensions</th></tr></thead><tbody>
<tr><td>Markdown</td><td style="text-align: right">md, markdown</td></tr><tr><td>CSV</td><td style="text-align: right">csv, tsv</td></tr></tbody></table>
<h4 id="details-${n}">Details</h4><p>Inline <code>code</code> sits in the line, and a footnote<sup class="footnote-reference"><a href="#fn${n}">1</a></sup> too.</p>
<ul><li><input disabled="" type="checkbox"/>
 an open task</li><li><input checked="" disabled="" type="checkbox"/>
 a finished one</li></ul>
<hr />
<div class="footnote-definition" id="fn${n}"><sup class="footnote-definition-label">1</sup><p>A footnote's text.</p></div>
`;

function markdown(large: boolean): Sample {
  const count = large ? 3400 : 2;
  let html = `<h1 id="welcome-to-quiren">Welcome to Quiren</h1><p>An introduction to the reader.<script>alert("x")</script></p>
<p><img src="img/cover.png" alt="cover" onerror="alert(1)" /></p>
<h2 id="getting-started">Getting Started</h2><p>Open a folder from the sidebar.</p>`;
  const toc = [
    { level: 1, text: "Welcome to Quiren", id: "welcome-to-quiren" },
    { level: 2, text: "Getting Started", id: "getting-started" },
  ];
  for (let n = 1; n <= count; n++) {
    html += mdSection(n);
    toc.push({ level: 2, text: `Section ${n}: On reading`, id: `section-${n}` });
    toc.push({ level: 3, text: "A note on design", id: `a-note-on-design-${n}` });
    toc.push({ level: 4, text: "Details", id: `details-${n}` });
  }
  html += `<h2 id="the-end">The end</h2><p>Short.</p>`;
  toc.push({ level: 2, text: "The end", id: "the-end" });
  return {
    view: null,
    content: {
      html,
      toc,
      frontmatter: { title: "Welcome to Quiren", date: "2024-03-15", tags: ["welcome", "guide"] },
    },
    filePath: "/home/ann/Documents/Zurazuv/Welcome to Quiren.md",
  };
}

function csv(large: boolean): Sample {
  const headers = ["id", "name", "city", "population", "area_km2", "founded", "mayor", "country"];
  const cities = [
    "Zürich",
    "Århus",
    "Lyon",
    "Oslo",
    "Bergen",
    "Ghent",
    "Tartu",
    "Cork",
    "Bologna",
    "Kraków",
  ];
  const cols = large ? 20 : headers.length;
  const allHeaders = Array.from({ length: cols }, (_, i) => headers[i] ?? `metric_${i}`);
  const rows: string[][] = [];
  const n = large ? 5000 : 60;
  for (let r = 0; r < n; r++) {
    const row = [
      String(r + 1),
      `Place ${(r * 7919) % 1000}`,
      cities[r % cities.length]!,
      String(((r * 104729) % 900000) + 1000),
      (((r * 31) % 500) + 0.5).toFixed(1),
      String(1100 + ((r * 13) % 900)),
      r % 9 === 0 ? "" : `M. ${String.fromCharCode(65 + (r % 26))}.`,
      r % 3 === 0 ? "Norway" : "Denmark",
    ];
    for (let c = row.length; c < cols; c++) row.push(String((r * (c + 3)) % 1000));
    rows.push(r === 5 ? row.slice(0, 3) : row);
  }
  return {
    view: null,
    content: { headers: allHeaders, rows, row_count: rows.length, column_count: cols },
    filePath: "/data/cities.csv",
  };
}

function json(large: boolean): Sample {
  const small = {
    name: "quiren-ui",
    version: "0.1.0",
    private: true,
    scripts: { dev: "vite", build: "vite build", check: "svelte-check" },
    keywords: ["reader", "markdown", "viewer"],
    engines: { node: ">=20", nested: { deeper: { deepest: [1, 2, { x: null }] } } },
    license: null,
    rating: 4.5,
  };
  let value: unknown = small;
  if (large) {
    const records = [];
    for (let i = 0; i < 90000; i++) {
      records.push({
        id: i,
        name: `record ${i}`,
        active: i % 2 === 0,
        score: i * 1.5,
        tags: ["a", "b"],
        owner: { name: "Ann", team: null },
      });
    }
    value = { generated: true, records };
  }
  const raw = JSON.stringify(value, null, 2);
  return {
    view: null,
    content: { raw, size_bytes: raw.length, depth: 4 },
    filePath: "/data/package.json",
  };
}

function yaml(): Sample {
  const raw = `apiVersion: v1
kind: Service
metadata:
  name: reader
spec:
  ports:
    - port: 80
---
apiVersion: apps/v1
kind: Deployment
metadata:
  name: reader
spec:
  replicas: 2
---
# third document
kind: ConfigMap
data:
  theme: parchment
`;
  return { view: null, content: { raw, documents: 3 }, filePath: "/data/k8s.yaml" };
}

function ini(): Sample {
  return {
    view: null,
    content: {
      global: [{ key: "root", value: "true", comment: null }],
      sections: [
        {
          name: "core",
          entries: [
            { key: "editor", value: "vim", comment: "the one true editor" },
            { key: "autocrlf", value: "input", comment: null },
            {
              key: "excludesfile",
              value: "/home/ann/.config/git/ignore-patterns-for-every-repository-on-this-machine",
              comment: null,
            },
          ],
        },
        {
          name: "user",
          entries: [
            { key: "name", value: "Ann Reader", comment: null },
            { key: "email", value: "ann@example.org", comment: null },
          ],
        },
        { name: "alias", entries: [{ key: "st", value: "status -sb", comment: null }] },
      ],
    },
    filePath: "/home/ann/.gitconfig.ini",
  };
}

function fountain(): Sample {
  const el = (type: string, content?: Record<string, unknown>) =>
    content ? { type, content } : { type };
  const elements = [
    el("SceneHeading", { text: "INT. LIBRARY - NIGHT", scene_number: null }),
    el("Action", { text: "Rows of shelves. A single lamp.\nANN (30s) reads by it." }),
    el("Character", { name: "ANN" }),
    el("Parenthetical", { text: "(whispering)" }),
    el("Dialogue", { text: "Nobody reads the footnotes anymore." }),
    el("Character", { name: "BEN" }),
    el("Dialogue", { text: "I do. That's where the truth hides." }),
    el("Transition", { text: "CUT TO:" }),
    el("SceneHeading", { text: "EXT. STREET - DAWN", scene_number: null }),
    el("Note", { text: "Check the permit for this location." }),
    el("Character", { name: "ANN" }),
    el("Dialogue", { text: "Morning already." }),
    el("PageBreak"),
    el("Mystery", { text: "should not appear" }),
    el("SceneHeading", { text: "INT. CAFE - DAY", scene_number: null }),
    el("Character", { name: "ANN" }),
    el("Dialogue", { text: "Coffee. Then chapter two." }),
  ];
  return {
    view: null,
    content: {
      title_page: {
        Title: "The Reader",
        Author: "Ann Writer",
        "Draft date": "2024-03-15",
        Contact: "ann@example.org",
      },
      elements,
      scene_count: 3,
      page_estimate: 1,
    },
    filePath: "/scripts/the-reader.fountain",
  };
}

function code(large: boolean): Sample {
  let raw = highlighterSource;
  if (large) {
    const lines: string[] = [];
    const src = highlighterSource.split("\n");
    while (lines.length < 100000) lines.push(...src);
    raw = lines.slice(0, 100000).join("\n");
  }
  const line_count = raw.split("\n").length;
  return {
    view: null,
    content: { language: "typescript", raw, line_count },
    filePath: "/src/highlighter.ts",
  };
}

function text(large: boolean): Sample {
  if (large) {
    const lines: string[] = [];
    for (let i = 0; i < 100000; i++)
      lines.push(
        `2024-03-15T10:${String(i % 60).padStart(2, "0")}:00Z INFO request ${i} served in ${i % 97} ms`,
      );
    const raw = lines.join("\n") + "\n";
    return {
      view: null,
      content: { text: raw, line_count: 100000, encoding: "utf-8" },
      filePath: "/logs/server.log",
    };
  }
  const raw =
    "Plain text keeps its own line breaks.\n\n" +
    "A long line that wraps at the sheet edge: " +
    "word ".repeat(60) +
    "\nhttps://example.org/a-very-long-unbroken-url-" +
    "x".repeat(200) +
    "\n";
  return {
    view: null,
    content: { text: raw, line_count: 4, encoding: "utf-8" },
    filePath: "/notes/readme.txt",
  };
}

export const samples: Record<string, (large: boolean) => Promise<Sample>> = {
  markdown: async (l) => ({
    ...markdown(l),
    view: (await import("../src/viewers/MarkdownView.svelte")).default,
  }),
  csv: async (l) => ({ ...csv(l), view: (await import("../src/viewers/CsvView.svelte")).default }),
  json: async (l) => ({
    ...json(l),
    view: (await import("../src/viewers/JsonView.svelte")).default,
  }),
  yaml: async () => ({ ...yaml(), view: (await import("../src/viewers/YamlView.svelte")).default }),
  ini: async () => ({ ...ini(), view: (await import("../src/viewers/IniView.svelte")).default }),
  fountain: async () => ({
    ...fountain(),
    view: (await import("../src/viewers/FountainView.svelte")).default,
  }),
  code: async (l) => ({
    ...code(l),
    view: (await import("../src/viewers/CodeView.svelte")).default,
  }),
  text: async (l) => ({
    ...text(l),
    view: (await import("../src/viewers/TextView.svelte")).default,
  }),
};
