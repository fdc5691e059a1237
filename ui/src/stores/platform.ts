// Words that name things of the reader's own system, from one place per platform: a Linux
// desktop has no Finder, and its file manager is "Files".
export type Platform = "linux" | "mac" | "windows";

export interface PlatformWords {
  /** Where a local folder comes from, in the add-source menu. */
  addFolderFrom: string;
  /** The action that shows a document in the system's file manager. */
  showInFileManager: string;
}

export const PLATFORM_WORDS: Record<Platform, PlatformWords> = {
  linux: { addFolderFrom: "Add a folder from your computer", showInFileManager: "Show in Files" },
  mac: { addFolderFrom: "Add a folder from your Mac", showInFileManager: "Reveal in Finder" },
  windows: { addFolderFrom: "Add a folder from your PC", showInFileManager: "Show in Explorer" },
};

export function detectPlatform(platform?: string): Platform {
  const p =
    platform ??
    (typeof navigator === "undefined"
      ? ""
      : `${navigator.platform ?? ""} ${navigator.userAgent ?? ""}`);
  if (/Mac/i.test(p)) return "mac";
  if (/Win/i.test(p)) return "windows";
  return "linux";
}

export function platformWords(platform: Platform = detectPlatform()): PlatformWords {
  return PLATFORM_WORDS[platform];
}
