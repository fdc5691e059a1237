// The INI view's "Sections" context.
import type { IniEntry, IniSection } from "../commands/types";
import type { SidebarItem } from "../stores/app";

export const GLOBAL_ID = "_global";

export function iniItems(
  global: readonly IniEntry[],
  sections: readonly IniSection[],
): SidebarItem[] {
  const items: SidebarItem[] = [];
  if (global.length > 0)
    items.push({ id: GLOBAL_ID, label: "Global", badge: String(global.length) });
  for (const s of sections)
    items.push({ id: s.name, label: `[${s.name}]`, badge: String(s.entries.length) });
  return items;
}

// Sections sharing a name fold together, so folding is kept by name.
export function toggleFolded(folded: ReadonlySet<string>, name: string): Set<string> {
  const next = new Set(folded);
  if (next.has(name)) next.delete(name);
  else next.add(name);
  return next;
}
