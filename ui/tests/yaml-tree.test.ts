import { describe, expect, it } from "vitest";
import { buildYamlTree, choicesToReveal, parseYamlDocument } from "../src/viewers/yaml-tree";

describe("YAML tree", () => {
  const text = [
    "base: &base",
    "  name: x",
    "  deep:",
    "    deeper:",
    "      inner: &inner 1",
    "copy: *base",
    "list:",
    "  - *inner",
    "  - plain",
  ].join("\n");
  const doc = parseYamlDocument(text);

  it("shows aliases as links to their anchor's line, never expanded", () => {
    const { lines, anchors, error } = buildYamlTree(doc, new Map());
    expect(error).toBeNull();
    const copy = lines.find((l) => l.key === "copy")!;
    expect(copy).toMatchObject({
      kind: "alias",
      name: "base",
      target: String(anchors.get("base")),
    });
    expect(lines[anchors.get("base")!]).toMatchObject({
      kind: "open",
      key: "base",
      anchor: "base",
    });
    // Nothing under "copy": the alias is one line.
    expect(lines.filter((l) => l.key === "name")).toHaveLength(1);
    // "deep" (depth 2) starts closed, so the inner anchor points at the closed block for now.
    const inner = lines.find((l) => l.kind === "alias" && l.name === "inner")!;
    expect(lines[Number((inner as { target: string }).target)]).toMatchObject({
      key: "deep",
      expanded: false,
    });
  });

  it("opens the blocks around an anchor to reveal it", () => {
    const choices = choicesToReveal(doc, "inner", new Map());
    const { lines, anchors } = buildYamlTree(doc, choices);
    expect(lines[anchors.get("inner")!]).toMatchObject({ kind: "leaf", key: "inner", text: "1" });
  });

  it("keeps a document built to expand exponentially at its own size", () => {
    let bomb = 'a: &a ["lol","lol","lol","lol","lol","lol","lol","lol","lol"]\n';
    for (let c = 98; c <= 105; c++) {
      const prev = String.fromCharCode(c - 1);
      bomb += `${String.fromCharCode(c)}: &${String.fromCharCode(c)} [${Array(9)
        .fill("*" + prev)
        .join(",")}]\n`;
    }
    const { lines } = buildYamlTree(parseYamlDocument(bomb), new Map(), true);
    expect(lines.length).toBeLessThan(200);
  });

  it("reports a broken document and still shows what was read", () => {
    const { error, lines } = buildYamlTree(parseYamlDocument("a: 1\nb: [\n"), new Map());
    expect(error).not.toBeNull();
    expect(lines.length).toBeGreaterThan(0);
  });
});
