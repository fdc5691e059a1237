"""`bench/run --growth`: how each format's time and memory grow with the input, against its peer.

Markdown, JSON and CSV at 1, 10 and 100 MB (or the sizes given); for every command it prints the
median time at each size and the growth exponent k of time ~ size^k (a least-squares slope on
log-log axes, so 1.0 is linear). Not part of the regular table nor of CI: the 100 MB inputs take
minutes and gigabytes.
"""
import math

import corpora
import measure

MB = corpora.MB


def _rows(ctx, sizes_mb):
    """(format, size label, {label: callable}) for every format and size."""
    for mb in sizes_mb:
        size = int(mb * MB)
        md = corpora.ensure(ctx.cache, f"growth-{mb:g}MB.md", lambda p, s=size: corpora.markdown(p, s))
        yield "Markdown", mb, md, {
            "ours": ctx.ours("open_file", md),
            "cmark-gfm": ctx.cmd(["cmark-gfm", "-e", "table", "-e", "strikethrough", "-e", "tasklist",
                                  "-e", "footnotes", md]),
        }
        js = corpora.ensure(ctx.cache, f"growth-{mb:g}MB.json", lambda p, s=size: corpora.json_document(p, s))
        yield "JSON", mb, js, {"ours": ctx.ours("open_file", js), "jq -S .": ctx.cmd(["jq", "-S", ".", js])}
        csv = corpora.ensure(ctx.cache, f"growth-{mb:g}MB.csv", lambda p, s=size: corpora.csv_table(p, s))
        yield "CSV", mb, csv, {"ours": ctx.ours("open_file", csv), "wc -l": ctx.cmd(["wc", "-l", csv])}


def exponent(points):
    """The least-squares slope of log(seconds) over log(size): points [(size, seconds)]."""
    pts = [(math.log(s), math.log(t)) for s, t in points if s > 0 and t > 0]
    if len(pts) < 2:
        return None
    mx = sum(x for x, _ in pts) / len(pts)
    my = sum(y for _, y in pts) / len(pts)
    den = sum((x - mx) ** 2 for x, _ in pts)
    return sum((x - mx) * (y - my) for x, y in pts) / den if den else None


def run(ctx, sizes_mb, runs):
    """Measures every format at every size; prints and returns
    {format: {label: {"points": [(bytes, median_s, peak_rss)], "exponent": k}}}."""
    import os
    table = {}
    for fmt, mb, path, commands in _rows(ctx, sizes_mb):
        print(f"- {fmt} {mb:g} MB", flush=True)
        results = measure.compare(commands, runs)
        for label, res in results.items():
            entry = table.setdefault(fmt, {}).setdefault(label, {"points": []})
            if "failed" in res:
                entry.setdefault("failed", res["failed"])
                continue
            entry["points"].append((os.path.getsize(path), res["median_s"], res["peak_rss_bytes"]))
    lines = ["", "| Format | Command | " + " | ".join(f"{mb:g} MB" for mb in sizes_mb) + " | Exponent |",
             "|---|---|" + "---|" * len(sizes_mb) + "---|"]
    for fmt, by_label in table.items():
        for label, entry in by_label.items():
            entry["exponent"] = exponent([(b, t) for b, t, _ in entry["points"]])
            cells = [f"{t * 1000:.0f} ms, {(rss or 0) / 1e6:.0f} MB" for _, t, rss in entry["points"]]
            cells += ["failed: " + entry["failed"]] if "failed" in entry else []
            k = entry["exponent"]
            lines.append(f"| {fmt} | {label} | " + " | ".join(cells) + f" | {'—' if k is None else f'{k:.2f}'} |")
    print("\n".join(lines))
    return table
