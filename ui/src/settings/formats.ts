// The known formats and the per-folder and global format filters built on them.
import * as bind from "../commands/bindings";
import type { DirectoryConfig, FormatInfo, QuirenConfig } from "../commands/types";

// Used when the back end cannot be reached at all (the page on its own).
export const BUILTIN_FORMATS: FormatInfo[] = [
  { id: "plaintext", name: "Plain Text", extensions: ["txt"], icon: "file-text" },
  { id: "markdown", name: "Markdown", extensions: ["md"], icon: "file-text" },
  { id: "csv", name: "CSV", extensions: ["csv", "tsv"], icon: "table" },
  { id: "json", name: "JSON", extensions: ["json"], icon: "braces" },
  { id: "yaml", name: "YAML", extensions: ["yaml", "yml"], icon: "file-code" },
  { id: "fountain", name: "Fountain", extensions: ["fountain"], icon: "clapperboard" },
  { id: "ini", name: "INI", extensions: ["ini", "cfg"], icon: "settings" },
  { id: "code", name: "Source Code", extensions: ["rs", "js", "py"], icon: "code" },
];

// An error answer leaves the list empty; no answer at all falls back to the built-in list.
export async function loadKnownFormats(): Promise<FormatInfo[]> {
  try {
    const reply = await bind.listFormats();
    return reply.status === "ok" ? reply.data : [];
  } catch {
    return BUILTIN_FORMATS.map((f) => ({ ...f, extensions: [...f.extensions] }));
  }
}

export function formatEnabled(config: QuirenConfig, dir: DirectoryConfig, id: string): boolean {
  return (dir.enabled_formats ?? config.defaults.enabled_formats).includes(id);
}

function toggled(list: string[], id: string): string[] {
  return list.includes(id) ? list.filter((x) => x !== id) : [...list, id];
}

// A folder without its own list starts from a copy of the global one.
export function toggleDirectoryFormat(
  config: QuirenConfig,
  path: string,
  id: string,
): DirectoryConfig[] {
  return config.directories.map((d) =>
    d.path === path
      ? {
          ...d,
          enabled_formats: toggled(d.enabled_formats ?? [...config.defaults.enabled_formats], id),
        }
      : d,
  );
}

export function toggleGlobalFormat(config: QuirenConfig, id: string): QuirenConfig["defaults"] {
  return { ...config.defaults, enabled_formats: toggled(config.defaults.enabled_formats, id) };
}
