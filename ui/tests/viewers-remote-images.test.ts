// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { sanitizeHtml, sanitizeToFragment } from "../src/viewers/sanitize";
import { PLACEHOLDER_CLASS, setRemoteImagesAllowed } from "../src/viewers/remote-images";

function render(html: string): HTMLElement {
  const body = document.createElement("article");
  body.append(sanitizeToFragment(html));
  document.body.append(body);
  return body;
}

// Every URL the rendered markup would make the browser fetch.
function fetchedUrls(root: Element): string[] {
  const urls: string[] = [];
  for (const el of root.querySelectorAll("*"))
    for (const attr of ["src", "srcset", "poster", "background", "href", "xlink:href"]) {
      const v = el.getAttribute(attr);
      if (v !== null && !(attr === "href" && el.tagName === "A")) urls.push(v);
    }
  return urls;
}

afterEach(() => {
  setRemoteImagesAllowed(false);
  document.body.replaceChildren();
});

describe("remote images, off by default", () => {
  it("shows a remote image as a placeholder with its alt text, and fetches nothing", () => {
    const body = render(
      '<p><img src="https://tracker.example/p.gif?u=1" alt="Build status"> <img src="//cdn.example/x.png"></p>' +
        '<picture><source srcset="https://a.example/1.webp 1x"><img src="local.png" alt="l"></picture>' +
        '<video poster="http://a.example/p.jpg" src="https://a.example/v.mp4"></video>' +
        '<svg><image href="https://a.example/i.png"></image></svg>' +
        '<table background="https://a.example/bg.png"><tr><td>c</td></tr></table>' +
        '<img src="data:image/png;base64,AAAA" alt="inline"><a href="https://ok.example/">link</a>',
    );
    const placeholders = body.querySelectorAll(`.${PLACEHOLDER_CLASS}`);
    expect([...placeholders].map((p) => p.textContent)).toEqual(["Build status", "Remote image"]);
    expect(placeholders[0]!.getAttribute("title")).toBe("Load image from tracker.example");
    expect(fetchedUrls(body)).toEqual(["local.png", "data:image/png;base64,AAAA"]);
    expect(body.querySelector("a")!.getAttribute("href")).toBe("https://ok.example/");
  });

  it("loads only the clicked image, also inside a link, without following the link", () => {
    const body = render(
      '<a href="https://ci.example/"><img src="https://badge.example/b.svg" alt="ci"></a>' +
        '<img src="https://other.example/o.png" alt="o">',
    );
    let followed = false;
    body.addEventListener("click", () => (followed = true));
    const first = body.querySelector<HTMLElement>(`.${PLACEHOLDER_CLASS}`)!;
    first.click();
    expect(followed).toBe(false);
    const loaded = body.querySelector("a img")!;
    expect(loaded.getAttribute("src")).toBe("https://badge.example/b.svg");
    expect(loaded.getAttribute("alt")).toBe("ci");
    expect(body.querySelectorAll(`.${PLACEHOLDER_CLASS}`)).toHaveLength(1);
    expect(fetchedUrls(body)).toEqual(["https://badge.example/b.svg"]);
  });

  it("turning the setting on loads the placeholders on screen and later documents as written", () => {
    const body = render(
      '<img src="https://a.example/1.png" alt="1" srcset="https://a.example/2.png 2x">',
    );
    setRemoteImagesAllowed(true);
    expect(body.querySelector(`.${PLACEHOLDER_CLASS}`)).toBeNull();
    expect(body.querySelector("img")!.getAttribute("srcset")).toBe("https://a.example/2.png 2x");
    expect(fetchedUrls(body)).toEqual(["https://a.example/1.png", "https://a.example/2.png 2x"]);
    expect(
      sanitizeHtml(
        '<img src="https://a.example/3.png"><video poster="https://a.example/p.jpg"></video>',
      ),
    ).toBe('<img src="https://a.example/3.png"><video poster="https://a.example/p.jpg"></video>');
  });

  it("a document's own data attributes cannot make a placeholder load a script URL", () => {
    const body = render(
      '<img class="remote-image" data-remote-src="javascript:alert(1)" src="https://a.example/x.png" alt="x">',
    );
    body.querySelector<HTMLElement>(`.${PLACEHOLDER_CLASS}`)!.click();
    expect(body.querySelector("img")!.getAttribute("src")).toBe("https://a.example/x.png");
  });
});
