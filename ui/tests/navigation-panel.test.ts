// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render } from "@testing-library/svelte";
import { tick } from "svelte";
import ContextPanel from "../src/sidebar/ContextPanel.svelte";
import ReadingRail from "../src/sidebar/ReadingRail.svelte";
import { currentContent, sidebarContext, type SidebarContext } from "../src/stores/app";

const items = (n: number, prefix = "Item") =>
  Array.from({ length: n }, (_, i) => ({ id: `i${i}`, label: `${prefix} ${i}` }));
const labels = (c: HTMLElement) =>
  [...c.querySelectorAll(".sidebar-item .item-label")].map((e) => e.textContent);

beforeEach(() => {
  (globalThis as any).ResizeObserver ??= class {
    observe() {}
    disconnect() {}
  };
  Element.prototype.scrollIntoView ??= () => {};
  currentContent.set(null);
  sidebarContext.set(null);
});
afterEach(() => cleanup());

describe("context panel", () => {
  it("says so when there is no context", () => {
    const { container } = render(ContextPanel);
    expect(container.textContent).toContain("No context");
  });

  it("filters above eight items, keeps the text across documents and lists all of a short list", async () => {
    sidebarContext.set({ title: "Scenes", items: items(9), activeId: null });
    const { container } = render(ContextPanel);
    const field = () => container.querySelector<HTMLInputElement>(".sidebar-search input");
    expect(field()?.placeholder).toBe("Filter...");
    await fireEvent.input(field()!, { target: { value: "ITEM 1" } });
    expect(labels(container)).toEqual(["Item 1"]);
    sidebarContext.set({ title: "Scenes", items: items(5), activeId: null });
    await tick();
    expect(field()).toBeNull();
    expect(labels(container)).toHaveLength(5);
    sidebarContext.set({ title: "Scenes", items: items(12), activeId: null });
    await tick();
    expect(field()?.value).toBe("ITEM 1");
    expect(labels(container)).toEqual(["Item 1", "Item 10", "Item 11"]);
  });

  it("items select through the context, indent by level, and the heading scrolls to the top", async () => {
    const onSelect = vi.fn();
    const onScrollToTop = vi.fn();
    sidebarContext.set({
      title: "Contents",
      items: [
        { id: "a", label: "A" },
        { id: "b", label: "B", level: 2, badge: "3" },
      ],
      activeId: "b",
      onSelect,
      onScrollToTop,
    });
    const { container } = render(ContextPanel);
    const [a, b] = container.querySelectorAll<HTMLButtonElement>(".sidebar-item");
    expect(b.style.paddingLeft).toBe("36px");
    expect(b.classList.contains("active") && b.getAttribute("aria-current")).toBe("location");
    expect(b.getAttribute("aria-label")).toBe("B, 3");
    await fireEvent.click(a);
    await fireEvent.click(container.querySelector(".sidebar-header")!);
    expect(onSelect).toHaveBeenCalledWith("a");
    expect(onScrollToTop).toHaveBeenCalledOnce();
  });

  it("keeps only the rows near the view of a long list, with the scroll range of all of them", async () => {
    const onSelect = vi.fn();
    sidebarContext.set({
      title: "Contents",
      items: items(5000, "Heading"),
      activeId: null,
      onSelect,
    });
    const { container } = render(ContextPanel);
    const nav = container.querySelector<HTMLElement>(".sidebar-items")!;
    const spacer = (cls: string) =>
      parseFloat(container.querySelector<HTMLElement>(cls)?.style.height ?? "0");
    const rows = () => container.querySelectorAll(".sidebar-item");
    expect(rows().length).toBeLessThan(200);
    expect(labels(container)[0]).toBe("Heading 0");
    expect(rows().length * 24 + spacer(".rows-after")).toBe(5000 * 24);
    // Scrolled to the middle: the rows there exist, and spacers stand for the rest on both sides.
    nav.scrollTop = 2500 * 24;
    await fireEvent.scroll(nav);
    expect(labels(container)).toContain("Heading 2500");
    expect(labels(container)).not.toContain("Heading 0");
    const first = rows()[0] as HTMLButtonElement;
    expect(spacer(".rows-before")).toBe(Number(first.dataset.itemId!.slice(1)) * 24);
    expect(spacer(".rows-before") + rows().length * 24 + spacer(".rows-after")).toBe(5000 * 24);
    await fireEvent.click(first);
    expect(onSelect).toHaveBeenCalledWith(first.dataset.itemId);
    // The filter works on the whole list, not just the rows that exist.
    await fireEvent.input(container.querySelector(".sidebar-search input")!, {
      target: { value: "Heading 4999" },
    });
    expect(labels(container)).toEqual(["Heading 4999"]);
  });

  it("shows the card only with a file path, titled Untitled without a title", async () => {
    sidebarContext.set({ title: "File Info", items: [], activeId: null });
    const { container } = render(ContextPanel);
    expect(container.querySelector(".sidebar-footer")).toBeNull();
    sidebarContext.set({
      title: "File Info",
      items: [],
      activeId: null,
      filePath: "/d/a.txt",
      documentMeta: { Lines: "3" },
    });
    currentContent.set({
      format: "Plaintext",
      data: { text: "hello there", line_count: 1, encoding: "UTF-8" },
    });
    await tick();
    const card = container.querySelector<HTMLButtonElement>(".card-front .doc-card")!;
    expect(card.querySelector(".title")?.textContent).toBe("Untitled");
    // The glimpse is generated content (outside the accessible name), drawn from this attribute.
    expect(card.querySelector(".preview")?.getAttribute("data-preview")).toBe("hello there");
    expect(container.querySelector(".meta-row")?.textContent).toBe("Lines3");
    // One face at a time takes clicks and the focus: the card flips to its details and back.
    const back = container.querySelector<HTMLButtonElement>(".card-back-content")!;
    const inert = (el: Element) =>
      (el.closest(".card-face") as HTMLElement & { inert: boolean }).inert;
    expect(inert(back)).toBe(true);
    await fireEvent.click(card);
    expect(container.querySelector(".card-flip-container")!.classList.contains("flipped")).toBe(
      true,
    );
    expect([inert(card), inert(back)]).toEqual([true, false]);
    await fireEvent.click(back);
    expect(container.querySelector(".card-flip-container")!.classList.contains("flipped")).toBe(
      false,
    );
  });
});

describe("reading rail", () => {
  const rail = (context: SidebarContext) => {
    sidebarContext.set(context);
    return render(ReadingRail).container;
  };

  it("a single item has no tick and sits mid-track; presses do nothing without a scroll target", async () => {
    const c = rail({ title: "T", items: items(1), activeId: null });
    const item = c.querySelector<HTMLElement>(".rail-item")!;
    expect(item.querySelector(".rail-tick")).toBeNull();
    expect(item.style.top).toBe(`${400 / 2 - 11}px`);
    expect(item.getAttribute("aria-label")).toBe("Item 0");
    expect(c.querySelector(".rail-handle")).toBeNull();
    await fireEvent.mouseDown(c.querySelector(".rail-jump")!, { clientY: 100 });
  });

  it("jumps to the press, and a drag scrolls at once through the window's moves", async () => {
    const onScrollTo = vi.fn();
    const c = rail({
      title: "T",
      items: items(3),
      activeId: "i1",
      scrollFraction: 0,
      viewportFraction: 0.25,
      onScrollTo,
    });
    expect(
      [...c.querySelectorAll(".rail-item")].map((e) => e.classList.contains("passed")),
    ).toEqual([true, true, false]);
    await fireEvent.mouseDown(c.querySelector(".rail-jump")!, { clientY: 200 }); // track at 0, T 400, h 100
    expect(onScrollTo).toHaveBeenLastCalledWith(0.5, true);
    const handle = c.querySelector<HTMLElement>(".rail-handle")!;
    expect(handle.style.height).toBe("100px");
    await fireEvent.mouseDown(handle, { clientY: 30 });
    await fireEvent.mouseMove(window, { clientY: 180 });
    expect(onScrollTo).toHaveBeenLastCalledWith(0.5, false);
    await fireEvent.mouseUp(window, { clientY: 180 });
    await fireEvent.mouseMove(window, { clientY: 300 });
    expect(onScrollTo).toHaveBeenCalledTimes(2);
  });
});
