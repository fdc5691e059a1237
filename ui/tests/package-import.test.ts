import { beforeEach, describe, expect, it } from "vitest";
import { get } from "svelte/store";
import { setTransport, type Transport } from "../src/commands/transport";
import { currentFile, settings } from "../src/stores/app";
import { defaultConfig } from "../src/stores/defaults";
import { canUnpackPackages, isQuirenPackage, unpackPackage } from "../src/settings/package-import";

const doc = { format: "PlainText", data: { content: "hi", line_count: 1 } };

// A desktop host whose folder dialog answers `chosen` and whose import answers `imported`.
function host(chosen: string[] | null, imported: unknown, kind: Transport["kind"] = "desktop") {
  const calls: [string, any][] = [];
  setTransport({
    kind,
    async invoke(name, args) {
      calls.push([name, args]);
      if (name === "import_quiren") {
        if (typeof imported === "string") throw imported;
        return imported;
      }
      if (name === "scan_directory") return [];
      if (name === "open_file") return doc;
      if (name === "update_settings" || name === "record_file_open") return null;
      if (name === "get_sidecar") return null;
      throw new Error("no " + name);
    },
    async listen() {
      return () => {};
    },
    shell: { openDirectories: async () => chosen } as Transport["shell"],
  });
  return calls;
}

beforeEach(() => {
  settings.set({ ...defaultConfig(), directories: [{ path: "/work", enabled_formats: null }] });
  currentFile.set(null);
});

describe(".quiren packages opened from outside", () => {
  it("knows a package by its name and unpacks only in the desktop app", () => {
    expect(["/a/b.quiren", "/a/B.QUIREN"].map(isQuirenPackage)).toEqual([true, true]);
    expect(["/a/b.quiren.md", "/a/quiren"].map(isQuirenPackage)).toEqual([false, false]);
    host(null, null, "web");
    expect(canUnpackPackages()).toBe(false);
    host(null, null, "desktop");
    expect(canUnpackPackages()).toBe(true);
  });

  it("unpacks into the chosen folder, adds it to the workspace and opens the document", async () => {
    const calls = host(["/home/me/trip"], { path: "/home/me/trip/trip.md", files: ["trip.md"] });
    expect(await unpackPackage("/dl/trip.quiren")).toEqual({
      kind: "opened",
      document: "/home/me/trip/trip.md",
    });
    expect(calls.find(([n]) => n === "import_quiren")?.[1]).toEqual({
      path: "/dl/trip.quiren",
      dest: "/home/me/trip",
    });
    expect(get(settings).directories.map((d) => d.path)).toEqual(["/work", "/home/me/trip"]);
    expect(get(currentFile)).toBe("/home/me/trip/trip.md");
  });

  it("leaves the workspace alone when the folder already lies inside it", async () => {
    host(["/work/trip"], { path: "/work/trip/trip.md", files: ["trip.md"] });
    await unpackPackage("/dl/trip.quiren");
    expect(get(settings).directories.map((d) => d.path)).toEqual(["/work"]);
  });

  it("tells a refusal and a cancelled dialog apart, and opens nothing for either", async () => {
    const refused = host(["/home/me/trip"], "trip.md already exists in /home/me/trip");
    expect(await unpackPackage("/dl/trip.quiren")).toEqual({
      kind: "failed",
      error: "trip.md already exists in /home/me/trip",
    });
    expect(refused.some(([n]) => n === "open_file")).toBe(false);
    const cancelled = host(null, null);
    expect(await unpackPackage("/dl/trip.quiren")).toEqual({ kind: "cancelled" });
    expect(cancelled.some(([n]) => n === "import_quiren")).toBe(false);
    expect(get(settings).directories.map((d) => d.path)).toEqual(["/work"]);
  });
});
