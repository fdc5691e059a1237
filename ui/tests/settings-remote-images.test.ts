// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { flushSync, mount, tick, unmount } from "svelte";
import { get } from "svelte/store";
import { setTransport } from "../src/commands/transport";
import { settings } from "../src/stores/app";
import { completeConfig, defaultConfig } from "../src/stores/defaults";
import WindowCard from "../src/settings/WindowCard.svelte";
import { installFakeHost } from "./fake-transport";

let card: ReturnType<typeof mount> | null = null;
afterEach(() => {
  if (card) unmount(card);
  card = null;
  document.body.innerHTML = "";
  setTransport(null);
});

const settle = async () => {
  for (let i = 0; i < 3; i++) {
    await tick();
    await new Promise((r) => setTimeout(r, 5));
    flushSync();
  }
};

describe("the Load remote images setting", () => {
  it("is off by default and for stored records written before it existed", () => {
    expect(defaultConfig().load_remote_images).toBe(false);
    const stored: Record<string, unknown> = { ...defaultConfig(), onboarded: true };
    delete stored.load_remote_images;
    expect(completeConfig(stored).load_remote_images).toBe(false);
    expect(completeConfig({ ...stored, load_remote_images: "yes" }).load_remote_images).toBe(false);
    expect(completeConfig({ ...stored, load_remote_images: true }).load_remote_images).toBe(true);
  });

  it("is a switch in the settings that stores the whole record with the new value", async () => {
    const host = installFakeHost({ update_settings: () => null });
    settings.set(defaultConfig());
    card = mount(WindowCard, { target: document.body });
    await settle();
    const chip = [...document.querySelectorAll<HTMLButtonElement>(".toggle-chip")].find(
      (c) => c.textContent?.trim() === "Load remote images",
    )!;
    expect(chip.getAttribute("aria-checked")).toBe("false");
    chip.click();
    await settle();
    expect(get(settings).load_remote_images).toBe(true);
    expect(chip.getAttribute("aria-checked")).toBe("true");
    const sent = host.callsTo("update_settings").at(-1) as { newConfig: Record<string, unknown> };
    expect(sent.newConfig).toEqual({ ...defaultConfig(), load_remote_images: true });
  });
});
