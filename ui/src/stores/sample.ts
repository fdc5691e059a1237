// What the page shows when it runs without its back end (a plain browser, a design preview):
// a small welcome document with the same shape as a parsed Markdown file.
import type { ParsedContent } from "../commands/types";

export const SAMPLE_PATH = "/preview/Welcome to Quiren.md";

const html = `<h1 id="welcome-to-quiren">Welcome to Quiren</h1>
<p>Quiren is a quiet place to read. Open a folder of documents, pick one from the sidebar, and it appears on this sheet in a view made for its kind: prose set like a book, tables you can sort, data you can fold away.</p>
<h2 id="getting-started">Getting Started</h2>
<p>Add a folder with <strong>Add Source</strong> in the left sidebar. Every readable file in it shows up as a small card; click one to read it. Quiren remembers where you stopped in each document.</p>
<h3 id="a-note-on-design">A Note on Design</h3>
<p>The sheet keeps to the middle and everything else steps back. Hide either sidebar with the edges of the sheet, and the title folds away as you scroll.</p>
<h4 id="supported-formats">Supported Formats</h4>
<ul>
<li>Markdown with front matter</li>
<li>Plain text with line counts</li>
<li>CSV with column detection</li>
<li>JSON and YAML viewers</li>
<li>Fountain screenplays</li>
</ul>
<hr />
<h2 id="themes">Themes</h2>
<p>Four themes come built in: Midnight, Ember, Parchment and Daylight. Switch between them with the palette button in the bottom bar, or make your own.</p>
<blockquote>
<p>Good typography is invisible. It lets the words speak and the reader forget the page.</p>
</blockquote>
<h3 id="customization">Customization</h3>
<p>Choose a serif, sans or mono reading face, set the size that suits your eyes, and shape the panels, the bottom bar and the sheet's corners in Settings.</p>
<h2 id="your-documents">Your Documents Are Safe</h2>
<p>Quiren never modifies your files. What it remembers about a document, such as your reading position, lives in a small <code>.quiren</code> folder beside it.</p>`;

export function sampleDocument(): ParsedContent {
  return {
    format: "Markdown",
    data: {
      html,
      toc: [
        { text: "Getting Started", level: 2, id: "getting-started" },
        { text: "A Note on Design", level: 3, id: "a-note-on-design" },
        { text: "Supported Formats", level: 4, id: "supported-formats" },
        { text: "Themes", level: 2, id: "themes" },
        { text: "Customization", level: 3, id: "customization" },
        { text: "Your Documents Are Safe", level: 2, id: "your-documents" },
      ],
      frontmatter: { title: "Welcome to Quiren", date: "2024-03-15", tags: ["welcome", "guide"] },
    },
  };
}
