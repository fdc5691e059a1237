import { describe, expect, it } from "vitest";
import { loadInTurn } from "../src/styles/fonts";

// A stand-in FontFace whose load the test settles by hand.
function face(status: FontFaceLoadStatus = "unloaded") {
  let settle: (ok: boolean) => void = () => {};
  const f = {
    status,
    loads: 0,
    load() {
      f.loads++;
      f.status = "loading";
      return new Promise<FontFace>((resolve, reject) => {
        settle = (ok) => {
          f.status = ok ? "loaded" : "error";
          if (ok) resolve(f as unknown as FontFace);
          else reject(new Error("bad face"));
        };
      });
    },
    settle: (ok = true) => settle(ok),
  };
  return f;
}
const flush = () => new Promise((r) => setTimeout(r, 0));
const asFaces = (fs: ReturnType<typeof face>[]) => fs as unknown as FontFace[];

describe("loading the page's faces in turn", () => {
  it("keeps at most the given number of loads under way, and goes on past a failed one", async () => {
    const faces = [face(), face(), face(), face(), face()];
    loadInTurn(asFaces(faces), 2);
    expect(faces.map((f) => f.loads)).toEqual([1, 1, 0, 0, 0]);
    faces[0]!.settle(false);
    await flush();
    expect(faces.map((f) => f.loads)).toEqual([1, 1, 1, 0, 0]);
    faces[1]!.settle();
    faces[2]!.settle();
    await flush();
    expect(faces.map((f) => f.loads)).toEqual([1, 1, 1, 1, 1]);
  });

  it("skips a face the page loaded meanwhile, and starts every face when there is no limit", async () => {
    const faces = [face(), face(), face()];
    loadInTurn(asFaces(faces), 1);
    faces[1]!.status = "loaded";
    faces[0]!.settle();
    await flush();
    expect(faces.map((f) => f.loads)).toEqual([1, 0, 1]);

    const all = [face(), face("loaded"), face()];
    loadInTurn(asFaces(all), Infinity);
    expect(all.map((f) => f.loads)).toEqual([1, 0, 1]);
  });
});
