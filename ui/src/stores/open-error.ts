// The document that failed to open last, shown in the sheet until another one opens or the
// reader puts it away. The current document stays current meanwhile.
import { writable } from "svelte/store";

export interface OpenError {
  path: string;
  message: string;
}

export const openError = writable<OpenError | null>(null);

export type OpenErrorKind =
  "encoding" | "missing" | "denied" | "directory" | "too-large" | "unsupported" | "parse" | "other";

// What kind of failure a back-end message tells of; the messages are a fixed prefix and the
// system's or the parser's own text.
export function openErrorKind(message: string): OpenErrorKind {
  if (message.startsWith("encoding error:")) return "encoding";
  if (message === "unsupported format") return "unsupported";
  if (message.startsWith("parse error:")) return "parse";
  if (/no such file|not found/i.test(message)) return "missing";
  if (/permission denied|operation not permitted/i.test(message)) return "denied";
  if (/is a directory/i.test(message)) return "directory";
  if (/too large|too big|file too large|cannot allocate|out of memory/i.test(message))
    return "too-large";
  return "other";
}

// What the reader can do about it.
export function openErrorAdvice(kind: OpenErrorKind): string {
  switch (kind) {
    case "encoding":
      return "The file is not UTF-8 text. Open it in the encoding it was written in, or save it as UTF-8 in an editor.";
    case "missing":
      return "The file was moved, renamed or deleted. Pick it again from the workspace once it is back.";
    case "denied":
      return "Quiren may not read this file. Check its permissions and try again.";
    case "directory":
      return "This is a folder, not a document. Add it to the workspace to browse it.";
    case "too-large":
      return "The file is too large to open here. Split it or open it in an editor.";
    case "unsupported":
      return "Quiren does not show this kind of file.";
    case "parse":
      return "The file's contents could not be read in its format. Fix it in an editor; Quiren reloads it when it is saved.";
    default:
      return "Check that the file is still there and readable, then try again.";
  }
}
