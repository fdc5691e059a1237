// What the export menu's rows do. Each tells how it went in a short notice.
import * as bind from "../commands/bindings";
import { errorText, showToast } from "../stores/toasts";
import { hostKind, shell, type ShellOps } from "../commands/transport";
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
  try {
    const reply = await bind.printDocument(path, themeJson());
    if (reply.status !== "ok") {
      showToast(`Could not print: ${reply.error}`, "error");
      return;
    }
    const html = await typesetExportMaths(reply.data);
    const ops = shell() as PrintingShell | null;
    if (ops?.printHtml) {
      await ops.printHtml(html);
      return;
    }
    printInFrame(html);
  } catch (e) {
    showToast(`Could not print: ${errorText(e)}`, "error");
  }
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
  let reply: Awaited<ReturnType<typeof bind.exportHtml>>;
  try {
    reply = await bind.exportHtml(path, themeJson());
  } catch (e) {
    showToast(`Could not save: ${errorText(e)}`, "error");
    return;
  }
  if (reply.status !== "ok") {
    showToast(`Could not save: ${reply.error}`, "error");
    return;
  }
  const html = await typesetExportMaths(reply.data);
  const name = exportName(path);
  const ops = shell();
  if (!ops) {
    download(name, html);
    showToast(`Saved ${name}`);
    return;
  }
  let target: string | null;
  try {
    target = await ops.saveDialog({
      defaultPath: name,
      filters: [{ name: "HTML", extensions: ["html"] }],
    });
  } catch (e) {
    showToast(`Could not save: ${errorText(e)}`, "error");
    return;
  }
  if (!target) return;
  try {
    await ops.writeTextFile(target, html);
    showToast(`Saved ${baseName(target)}`);
  } catch (e) {
    download(name, html);
    showToast(
      `Could not save to ${baseName(target)}: ${errorText(e)} (downloaded instead)`,
      "error",
    );
  }
}

function baseName(path: string): string {
  return path.split(/[\\/]/).pop() || path;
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

// Runs one command and says how it went.
async function reported(
  run: () => Promise<{ status: "ok" } | { status: "error"; error: string }>,
  done: string,
  failed: string,
): Promise<void> {
  try {
    const reply = await run();
    if (reply.status === "ok") showToast(done);
    else showToast(`${failed}: ${reply.error}`, "error");
  } catch (e) {
    showToast(`${failed}: ${errorText(e)}`, "error");
  }
}

// A package the back end builds and writes itself: the desktop asks where with its save dialog
// and the back end writes there (the host allows that one path once); in the browser the host
// hands the bytes back and the page downloads them.
interface PackageKind {
  extension: string;
  filter: string;
  type: string;
  failed: string;
  build: (path: string, dest: string) => ReturnType<typeof bind.exportEpub>;
}

const EPUB: PackageKind = {
  extension: "epub",
  filter: "ePub",
  type: "application/epub+zip",
  failed: "Could not export ePub",
  build: (path, dest) => bind.exportEpub(path, dest),
};

const QUIREN: PackageKind = {
  extension: "quiren",
  filter: "Quiren package",
  type: "application/vnd.quiren+zip",
  failed: "Could not export",
  build: (path, dest) => bind.exportQuiren(path, dest),
};

export function packageName(path: string, extension: string): string {
  return `${fileStem(path) || "export"}.${extension}`;
}

async function exportPackage(path: string, kind: PackageKind): Promise<void> {
  const name = packageName(path, kind.extension);
  const ops = shell();
  try {
    let dest = name;
    if (ops && hostKind() !== "web") {
      const target = await ops.saveDialog({
        defaultPath: name,
        filters: [{ name: kind.filter, extensions: [kind.extension] }],
      });
      if (!target) return;
      dest = target;
    }
    const reply = await kind.build(path, dest);
    if (reply.status !== "ok") {
      showToast(`${kind.failed}: ${reply.error}`, "error");
      return;
    }
    if (reply.data.download !== undefined) {
      downloadBytes(name, base64Bytes(reply.data.download), kind.type);
      showToast(`Saved ${name}`);
      return;
    }
    showToast(`Saved ${baseName(reply.data.path)}`);
  } catch (e) {
    showToast(`${kind.failed}: ${errorText(e)}`, "error");
  }
}

export async function exportEpub(path: string): Promise<void> {
  await exportPackage(path, EPUB);
}

export async function exportQuirenFile(path: string): Promise<void> {
  await exportPackage(path, QUIREN);
}

function base64Bytes(text: string): Uint8Array {
  const raw = atob(text);
  const out = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) out[i] = raw.charCodeAt(i);
  return out;
}

function downloadBytes(name: string, bytes: Uint8Array, type: string): void {
  const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type }));
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

export async function reveal(path: string): Promise<void> {
  await reported(
    () => bind.revealInFinder(path),
    "Shown in the file manager",
    "Could not show the file",
  );
}
