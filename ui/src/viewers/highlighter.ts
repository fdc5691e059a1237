// Syntax highlighting for the code view. Each view gets its own highlighter holding the two
// github themes and exactly one grammar; every grammar is its own chunk, fetched only when a
// document of that language is opened. The JavaScript regex engine avoids shipping WebAssembly.
import { createHighlighterCore, type HighlighterCore, type ThemedToken } from "shiki/core";
import { createJavaScriptRegexEngine } from "shiki/engine/javascript";

type GrammarModule = Promise<{ default: unknown }>;

// Language ids the back end reports, each with the import of its grammar.
const GRAMMARS: Record<string, () => GrammarModule> = {
  rust: () => import("@shikijs/langs/rust"),
  javascript: () => import("@shikijs/langs/javascript"),
  typescript: () => import("@shikijs/langs/typescript"),
  jsx: () => import("@shikijs/langs/jsx"),
  tsx: () => import("@shikijs/langs/tsx"),
  python: () => import("@shikijs/langs/python"),
  go: () => import("@shikijs/langs/go"),
  java: () => import("@shikijs/langs/java"),
  kotlin: () => import("@shikijs/langs/kotlin"),
  c: () => import("@shikijs/langs/c"),
  cpp: () => import("@shikijs/langs/cpp"),
  csharp: () => import("@shikijs/langs/csharp"),
  swift: () => import("@shikijs/langs/swift"),
  ruby: () => import("@shikijs/langs/ruby"),
  php: () => import("@shikijs/langs/php"),
  bash: () => import("@shikijs/langs/bash"),
  sql: () => import("@shikijs/langs/sql"),
  css: () => import("@shikijs/langs/css"),
  scss: () => import("@shikijs/langs/scss"),
  less: () => import("@shikijs/langs/less"),
  html: () => import("@shikijs/langs/html"),
  xml: () => import("@shikijs/langs/xml"),
  dart: () => import("@shikijs/langs/dart"),
  lua: () => import("@shikijs/langs/lua"),
  r: () => import("@shikijs/langs/r"),
  perl: () => import("@shikijs/langs/perl"),
  elixir: () => import("@shikijs/langs/elixir"),
  erlang: () => import("@shikijs/langs/erlang"),
  haskell: () => import("@shikijs/langs/haskell"),
  scala: () => import("@shikijs/langs/scala"),
  zig: () => import("@shikijs/langs/zig"),
  toml: () => import("@shikijs/langs/toml"),
  dockerfile: () => import("@shikijs/langs/dockerfile"),
  makefile: () => import("@shikijs/langs/makefile"),
  protobuf: () => import("@shikijs/langs/protobuf"),
  graphql: () => import("@shikijs/langs/graphql"),
  viml: () => import("@shikijs/langs/viml"),
  lisp: () => import("@shikijs/langs/lisp"),
  clojure: () => import("@shikijs/langs/clojure"),
  racket: () => import("@shikijs/langs/racket"),
  // Not languages of the code view, but common in the fences of Markdown documents.
  json: () => import("@shikijs/langs/json"),
  yaml: () => import("@shikijs/langs/yaml"),
  diff: () => import("@shikijs/langs/diff"),
  ini: () => import("@shikijs/langs/ini"),
};

export type HighlightTheme = "github-dark" | "github-light";

// "daylight" and "parchment" are the light themes; every other id, custom ones included, reads
// best on the dark highlighter theme.
export function highlightThemeFor(themeId: string | null | undefined): HighlightTheme {
  return themeId === "daylight" || themeId === "parchment" ? "github-light" : "github-dark";
}

// The highlighter's name for a language id; "text" (no language) is plain text.
export function grammarName(language: string): string {
  return language === "text" ? "plaintext" : language;
}

export function hasGrammar(language: string): boolean {
  return grammarName(language) === "plaintext" || language in GRAMMARS;
}

export async function createCodeHighlighter(language: string): Promise<HighlighterCore> {
  const name = grammarName(language);
  const load = GRAMMARS[name];
  if (name !== "plaintext" && !load) throw new Error(`no grammar for ${language}`);
  return createHighlighterCore({
    themes: [import("@shikijs/themes/github-dark"), import("@shikijs/themes/github-light")],
    langs: load ? [load() as never] : [],
    engine: createJavaScriptRegexEngine(),
  });
}

export function escapeHtml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

function tokenHtml(t: ThemedToken): string {
  const style: string[] = [];
  if (t.color) style.push(`color:${t.color}`);
  const fs = t.fontStyle ?? 0;
  if (fs > 0) {
    if (fs & 1) style.push("font-style:italic");
    if (fs & 2) style.push("font-weight:bold");
    if (fs & 4) style.push("text-decoration:underline");
  }
  const text = escapeHtml(t.content);
  return style.length ? `<span style="${style.join(";")}">${text}</span>` : text;
}

// Splits text into chunks of whole lines ("\n" kept at each line end except the last).
export function lineChunks(text: string, linesPerChunk: number): string[] {
  const chunks: string[] = [];
  let start = 0;
  let lines = 0;
  for (let i = 0; i < text.length; i++) {
    if (text.charCodeAt(i) === 10 && ++lines === linesPerChunk) {
      chunks.push(text.slice(start, i + 1));
      start = i + 1;
      lines = 0;
    }
  }
  if (start < text.length || chunks.length === 0) chunks.push(text.slice(start));
  return chunks;
}

const yieldToPage = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

// Highlights `code` a chunk of lines at a time, handing the page back between chunks so that
// opening a long file never freezes scrolling. The grammar state carries across chunks, so the
// result equals highlighting the whole text at once. Answers one markup string per line, or
// null when `cancelled` turned true on the way (the view was closed).
export async function highlightInChunks(
  highlighter: HighlighterCore,
  code: string,
  language: string,
  theme: HighlightTheme,
  cancelled: () => boolean,
  linesPerChunk = 400,
  tokenizeTimeLimit = 500, // ms per line before the rest of the line is left plain; 0 = none
): Promise<string[] | null> {
  const lang = grammarName(language);
  const out: string[] = [];
  let grammarState: ReturnType<HighlighterCore["getLastGrammarState"]> | undefined;
  const chunks = lineChunks(code.replace(/\r\n/g, "\n"), linesPerChunk);
  for (const chunk of chunks) {
    if (cancelled()) return null;
    const body = chunk.endsWith("\n") ? chunk.slice(0, -1) : chunk;
    const tokens = highlighter.codeToTokensBase(body, {
      lang,
      theme,
      grammarState,
      tokenizeTimeLimit,
    });
    grammarState = highlighter.getLastGrammarState(tokens) ?? grammarState;
    for (const line of tokens) out.push(line.map(tokenHtml).join(""));
    await yieldToPage();
  }
  return cancelled() ? null : out;
}
