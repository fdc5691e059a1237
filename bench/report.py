"""Turns measured cases into ratios, verdicts, a Markdown table and the JSON record."""


def _secs(s):
    return f"{s * 1000:.0f} ms" if s < 1 else f"{s:.2f} s"


def _bytes(n):
    return f"{n / 1e9:.2f} GB" if n >= 1e9 else f"{n / 1e6:.0f} MB"


def evaluate(case, results):
    """Returns the JSON row for one case. results: the output of measure.compare, or None."""
    row = {"case": case.name, "input": case.input_label, "input_bytes": case.input_bytes or None,
           "goals": [g.text for g in case.goals]}
    if case.unavailable:
        row["status"] = "not available"
        row["reason"] = case.unavailable
        return row
    ours = results["ours"]
    row["ours"] = ours
    row["peers"] = {}
    for label in case.peers:
        peer = dict(results[label])
        if "median_s" in peer and "median_s" in ours:
            peer["ratio"] = ours["median_s"] / peer["median_s"]
        row["peers"][label] = peer
    if "failed" in ours:
        row["status"] = "failed"
        return row
    rss = ours.get("peak_rss_bytes")
    if rss and case.input_bytes:
        row["rss_ratio"] = rss / case.input_bytes
    met = []
    for goal in case.goals:
        if goal.kind == "time":
            ratio = row["peers"][goal.peer].get("ratio")
        elif goal.kind == "seconds":
            ratio = ours["median_s"]
        elif goal.kind.startswith("extra:"):
            ratio = ours.get("extra", {}).get(goal.kind[len("extra:"):])
        else:
            ratio = row.get("rss_ratio")
        met.append(None if ratio is None else ratio <= goal.limit)
    row["met"] = met
    row["status"] = "measured"
    return row


def _verdict(flag):
    return "—" if flag is None else "yes" if flag else "**no**"


def table(rows):
    lines = ["| Case | Input | Ours (median) | Peers: median (ours ÷ peer) | Our peak RSS (÷ input) | Goal | Met |",
             "|---|---|---|---|---|---|---|"]
    for row in rows:
        goals = "; ".join(row["goals"]) or "—"
        if row["status"] == "not available":
            lines.append(f"| {row['case']} | {row['input']} | not available: {row['reason']} | — | — | {goals} | — |")
            continue
        ours = row["ours"]
        ours_text = "failed: " + ours["failed"] if "failed" in ours else _secs(ours["median_s"])
        extra = ours.get("extra", {})
        if "longest_task_ms" in extra:
            ours_text += (f" (longest task {extra['longest_task_ms']:.0f} ms, settled "
                          f"{_secs(extra['settled_ms'] / 1000)}; scrolling: worst frame "
                          f"{extra['scroll_worst_frame_ms']:.0f} ms, mean {extra['scroll_mean_frame_ms']:.0f} ms"
                          + (f", longest task {extra['scroll_longest_task_ms']:.0f} ms"
                             if extra.get("scroll_longest_task_ms") is not None else "")
                          + (f"; whole document in {_secs(extra['complete_ms'] / 1000)}"
                             if extra.get("complete_ms") is not None else "")
                          + (f"; {extra['page_elements']:,.0f} elements in the page"
                             if extra.get("page_elements") is not None else "")
                          + (f", {extra['dom_nodes']:,.0f} DOM nodes alive" if extra.get("dom_nodes") is not None else "")
                          + ")")
        if "reply_ms" in extra:
            ours_text += f" (whole reply {_secs(extra['reply_ms'] / 1000)})"
        peers = []
        for label, peer in row["peers"].items():
            if "failed" in peer:
                peers.append(f"{label}: failed ({peer['failed']})")
            elif "ratio" in peer:
                peers.append(f"{label}: {_secs(peer['median_s'])} ({peer['ratio']:.2f}×)")
            else:
                peers.append(f"{label}: {_secs(peer['median_s'])}")
        rss = ours.get("peak_rss_bytes")
        rss_text = "—"
        if rss:
            rss_text = _bytes(rss) + (f" ({row['rss_ratio']:.2f}×)" if "rss_ratio" in row else "")
        elif extra.get("js_heap_bytes"):
            rss_text = f"page JS heap {_bytes(extra['js_heap_bytes'])}, {extra.get('dom_nodes') or 0:.0f} DOM nodes"
        met = ", ".join(_verdict(m) for m in row.get("met", [])) or "—"
        lines.append(f"| {row['case']} | {row['input']} | {ours_text} | {'; '.join(peers)} | {rss_text} "
                     f"| {goals} | {met} |")
    return "\n".join(lines)
