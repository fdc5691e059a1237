import { describe, expect, it } from "vitest";
import { detectPlatform, platformWords } from "../src/stores/platform";
import { homeRelative, joinPath } from "../src/stores/paths";

describe("platform words", () => {
  it.each([
    [
      "Linux x86_64 Mozilla/5.0 (X11; Linux x86_64)",
      "linux",
      "Add a folder from your computer",
      "Show in Files",
    ],
    ["MacIntel Mozilla/5.0 (Macintosh)", "mac", "Add a folder from your Mac", "Reveal in Finder"],
    [
      "Win32 Mozilla/5.0 (Windows NT 10.0)",
      "windows",
      "Add a folder from your PC",
      "Show in Explorer",
    ],
    ["", "linux", "Add a folder from your computer", "Show in Files"],
  ])("%s", (platform, id, add, show) => {
    const p = detectPlatform(platform);
    expect(p).toBe(id);
    expect(platformWords(p)).toEqual({ addFolderFrom: add, showInFileManager: show });
  });
});

describe("joinPath", () => {
  it.each([
    ["/home/a/docs", "x.md", "/home/a/docs/x.md"],
    ["/home/a/docs/", "x.md", "/home/a/docs/x.md"],
    ["C:\\Users\\a", "x.md", "C:\\Users\\a\\x.md"],
  ])("%s + %s", (folder, name, out) => expect(joinPath(folder, name)).toBe(out));
});

describe("homeRelative", () => {
  it.each([
    ["/home/ann/Documents/notes", "/home/ann", "~/Documents/notes"],
    ["/home/ann", "/home/ann", "~"],
    ["/home/ann/", "/home/ann/", "~"],
    // A sibling whose name starts like the home is not under it.
    ["/home/anna/notes", "/home/ann", "/home/anna/notes"],
    ["/srv/ann/notes", "/home/ann", "/srv/ann/notes"],
    ["/home/ann/notes", "", "/home/ann/notes"],
  ])("%j under %j reads %j", (path, home, shown) => {
    expect(homeRelative(path, home)).toBe(shown);
  });
});
