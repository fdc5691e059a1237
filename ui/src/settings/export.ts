// What the export menu's rows do. Every failure is swallowed: the menu just closes.
import * as bind from "../commands/bindings";
import { shell, type ShellOps } from "../commands/transport";
import { fileStem } from "../stores/paths";
import { activeThemeJson } from "../stores/themes";
import { typesetExportMaths } from "./export-maths";

// Shells that can print a page themselves offer this; the page then never renders the text.
type PrintingShell = ShellOps & { printHtml?: (html: string) => Promise<void> };

const themeJson = () => activeThemeJson();

export function exportName(path: string): string {
  return `${fileStem(path) || "export"}.html`;
}

// The printed document must never run its own scripts: the text goes into a sandboxed frame
// without script permission and with a policy that blocks scripts, even inline ones.
export function printableHtml(html: string): string {
  const policy = `<meta http-equiv="Content-Security-Policy" content="script-src 'none'; object-src 'none'; frame-src 'none'">`;
  return /<head[^>]*>/i.test(html)
    ? html.replace(/<head[^>]*>/i, (m) => m + policy)
    : policy + html;
}

export async function printDocument(path: string): Promise<void> {
  const reply = await bind.printDocument(path, themeJson());
  if (reply.status !== "ok") return;
  const html = await typesetExportMaths(reply.data);
  const ops = shell() as PrintingShell | null;
  if (ops?.printHtml) {
    await ops.printHtml(html);
    return;
  }
  printInFrame(html);
}

function printInFrame(html: string): void {
  const frame = document.createElement("iframe");
  // allow-modals lets the frame open its print dialog; allow-same-origin lets the page call it.
  // Without allow-scripts nothing inside the document can run.
  frame.setAttribute("sandbox", "allow-modals allow-same-origin");
  frame.style.cssText = "position:fixed;width:0;height:0;border:0;left:-10000px;top:0";
  frame.srcdoc = printableHtml(html);
  frame.onload = () => {
    try {
      frame.contentWindow?.print();
    } finally {
      setTimeout(() => frame.remove(), 1000);
    }
  };
  document.body.appendChild(frame);
}

export async function exportHtml(path: string): Promise<void> {
  const reply = await bind.exportHtml(path, themeJson());
  if (reply.status !== "ok") return;
  const html = await typesetExportMaths(reply.data);
  const name = exportName(path);
  const ops = shell();
  if (!ops) {
    download(name, html);
    return;
  }
  const target = await ops.saveDialog({
    defaultPath: name,
    filters: [{ name: "HTML", extensions: ["html"] }],
  });
  if (!target) return;
  try {
    await ops.writeTextFile(target, html);
  } catch {
    download(name, html);
  }
}

function download(name: string, text: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: "text/html" }));
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

export async function exportEpub(path: string): Promise<void> {
  await bind.exportEpub(path);
}

export async function exportQuirenFile(path: string): Promise<void> {
  await bind.exportQuiren(path);
}

export async function reveal(path: string): Promise<void> {
  await bind.revealInFinder(path);
}
