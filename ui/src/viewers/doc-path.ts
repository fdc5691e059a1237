// Path helpers for document paths. Paths are kept exactly as the back end gave them;
// names are taken by splitting at both "/" and "\".

export function lastSegment(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? "";
}

// The folder part of a path and the separator it uses, so that resolved paths keep the
// document's own style ("C:\docs" stays with backslashes, "/home/x" with slashes).
export function splitFolder(path: string): { folder: string; sep: string } {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  const sep = path.includes("\\") && !path.includes("/") ? "\\" : "/";
  return { folder: cut >= 0 ? path.slice(0, cut) : "", sep };
}

// Joins a relative reference (already URL-decoded) onto a folder, folding "." and "..".
// ".." never climbs above the root of the folder's path.
export function joinRelative(folder: string, relative: string, sep: string): string {
  const isWinDrive = /^[A-Za-z]:$/.test(folder.split(/[\\/]/)[0] ?? "");
  const rooted = folder.startsWith("/") || folder.startsWith("\\");
  const base = folder.split(/[\\/]/).filter((p) => p.length > 0);
  const head = isWinDrive ? base.shift()! : null;
  for (const part of relative.split(/[\\/]/)) {
    if (part === "" || part === ".") continue;
    if (part === "..") {
      if (base.length > 0) base.pop();
      continue;
    }
    base.push(part);
  }
  const body = base.join(sep);
  if (head !== null) return head + sep + body;
  return (rooted ? sep : "") + body;
}

// The length of the well-formed UTF-8 sequence starting at `i`, or 0 when none starts there.
function utf8SequenceAt(bytes: Uint8Array, i: number): number {
  const b0 = bytes[i]!;
  const cont = (k: number, lo = 0x80, hi = 0xbf) => {
    const b = bytes[i + k];
    return b !== undefined && b >= lo && b <= hi;
  };
  if (b0 < 0x80) return 1;
  if (b0 >= 0xc2 && b0 <= 0xdf) return cont(1) ? 2 : 0;
  if (b0 >= 0xe0 && b0 <= 0xef) {
    const lo = b0 === 0xe0 ? 0xa0 : 0x80;
    const hi = b0 === 0xed ? 0x9f : 0xbf;
    return cont(1, lo, hi) && cont(2) ? 3 : 0;
  }
  if (b0 >= 0xf0 && b0 <= 0xf4) {
    const lo = b0 === 0xf0 ? 0x90 : 0x80;
    const hi = b0 === 0xf4 ? 0x8f : 0xbf;
    return cont(1, lo, hi) && cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

const REPLACEMENT = "\uFFFD";
const HEX = "0123456789ABCDEF";
const TAG_BASE = 0xe0000; // tag characters mirror ASCII

// A byte the page cannot show as text, the way the back end lists it: U+FFFD, then two invisible
// tag characters spelling the byte in hex.
function escapedByte(byte: number): string {
  return (
    REPLACEMENT +
    String.fromCodePoint(TAG_BASE + HEX.charCodeAt(byte >> 4)) +
    String.fromCodePoint(TAG_BASE + HEX.charCodeAt(byte & 0xf))
  );
}

// A path's bytes as text in the form the back end lists paths in and turns back into the same
// bytes: UTF-8 stays as it is; each byte that is not part of UTF-8 (and each byte of a real
// U+FFFD) is escaped. So a reference that names a file by escapes of bytes that are not UTF-8
// ("caf%E9.png") reaches the very file the tree lists.
export function pathTextFromBytes(bytes: Uint8Array): string {
  let out = "";
  const decoder = new TextDecoder();
  for (let i = 0; i < bytes.length;) {
    const len = utf8SequenceAt(bytes, i);
    if (len === 0) {
      out += escapedByte(bytes[i]!);
      i += 1;
      continue;
    }
    const text = decoder.decode(bytes.subarray(i, i + len));
    out += text === REPLACEMENT ? [...bytes.subarray(i, i + len)].map(escapedByte).join("") : text;
    i += len;
  }
  return out;
}

// Decodes the "%xx" escapes of a path reference. Escapes that spell UTF-8 give its text; any
// that do not give the escaped form above. Null when an escape is broken ("%", "%zz").
export function decodePathEscapes(text: string): string | null {
  if (/%(?![0-9a-f]{2})/i.test(text)) return null;
  const utf8 = new TextEncoder().encode(text);
  const bytes: number[] = [];
  for (let i = 0; i < utf8.length; i++) {
    if (utf8[i] === 0x25 /* % */) {
      bytes.push(parseInt(String.fromCharCode(utf8[i + 1]!, utf8[i + 2]!), 16));
      i += 2;
    } else {
      bytes.push(utf8[i]!);
    }
  }
  return pathTextFromBytes(Uint8Array.from(bytes));
}
