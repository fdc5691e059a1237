"""The benchmark cases: what we run, against which peers, and the goal each must meet.

A case is a name, its input, our command, the peers' commands and its goals. To add one, write a
function that returns a Case (or a list of them) and list it in CASES; `measure.compare` does the
rest. Inputs are generated when a case is built, so a case left out by --only costs nothing.
"""
import os
import shlex
import shutil
import subprocess
import sys
from dataclasses import dataclass, field

import corpora
import measure
import startup
import views

MB = corpora.MB


@dataclass
class Goal:
    text: str
    kind: str          # "time": ours ÷ peer ≤ limit; "rss": our peak RSS ÷ input size ≤ limit;
                       # "seconds": our median ≤ limit; "extra:NAME": our median figure NAME ≤ limit
    limit: float
    peer: str = ""


@dataclass
class Case:
    name: str
    input_label: str = ""
    input_bytes: int = 0
    ours: object = None                      # callable() -> (seconds, rss, cpu_seconds)
    peers: dict = field(default_factory=dict)  # label -> the same kind of callable
    goals: list = field(default_factory=list)
    unavailable: str = ""                    # why the case cannot run on this checkout yet
    runs: int = 0                            # overrides the mode's repetition count when set
    cleanup: object = None                   # callable() run after the case, if any


class Context:
    def __init__(self, root, quick, tmp):
        self.root = root
        self.quick = quick
        self.cache = os.path.join(root, "bench", "cache")
        self.build = os.path.join(root, "build", "release")
        self.quiren_cmd = os.path.join(self.build, "quiren-cmd")
        # quiren-cmd reads and may create its configuration: keep it in a throwaway folder.
        self.env = dict(os.environ, HOME=tmp, XDG_CONFIG_HOME=os.path.join(tmp, "config"),
                        XDG_DATA_HOME=os.path.join(tmp, "data"), XDG_CACHE_HOME=os.path.join(tmp, "cache"))
        self.timeout = 120.0 if quick else 900.0

    def size(self, full, quick):
        return quick if self.quick else full

    def cmd(self, argv):
        return lambda: measure.run_once(argv, env=self.env, timeout=self.timeout)

    def shell(self, script):
        return lambda: measure.run_once(["bash", "-c", script], env=self.env, timeout=self.timeout)

    def ours(self, command, path):
        import json
        return self.cmd([self.quiren_cmd, command, json.dumps({"path": path})])


def _human(n):
    return f"{n / 1e9:.1f} GB" if n >= 1e9 else f"{n / 1e6:.0f} MB" if n >= 1e6 else f"{n / 1e3:.0f} kB"


def _python(code, path):
    return [sys.executable, "-c", code, path]


def markdown(ctx):
    size = ctx.size(10 * MB, 1 * MB)
    path = corpora.ensure(ctx.cache, f"doc-{size // MB}MB.md", lambda p: corpora.markdown(p, size))
    return Case(
        name="Markdown", input_label=_human(os.path.getsize(path)), input_bytes=os.path.getsize(path),
        ours=ctx.ours("open_file", path),
        peers={"cmark-gfm": ctx.cmd(["cmark-gfm", "-e", "table", "-e", "strikethrough", "-e", "tasklist",
                                     "-e", "footnotes", path])},
        goals=[Goal("≤ 1.1× cmark-gfm", "time", 1.1, "cmark-gfm"), Goal("peak RSS ≤ 15× file", "rss", 15.0)])


JSON_PEER = "import json,sys\nwith open(sys.argv[1],'rb') as f: d=json.load(f)\nsys.stdout.write(json.dumps(d,sort_keys=True,indent=2))"


def json_case(ctx):
    size = ctx.size(50 * MB, 3 * MB)
    path = corpora.ensure(ctx.cache, f"data-{size // MB}MB.json", lambda p: corpora.json_document(p, size))
    return Case(
        name="JSON", input_label=_human(os.path.getsize(path)), input_bytes=os.path.getsize(path),
        ours=ctx.ours("open_file", path),
        peers={"jq -S .": ctx.cmd(["jq", "-S", ".", path]), "python json": ctx.cmd(_python(JSON_PEER, path))},
        goals=[Goal("≤ 0.15× jq", "time", 0.15, "jq -S ."),
               Goal("≥ 1.5× faster than python", "time", 1 / 1.5, "python json"),
               Goal("peak RSS ≤ 2.5× file", "rss", 2.5)])


def _csv_open_quote(path, size, seed=18):
    """A table whose third cell opens a quote that never closes: the rest of the file, its line
    ends, delimiters and doubled quotes included, is that one cell of one record."""
    import random
    rng = random.Random(seed)

    def fill(f):
        out = corpora.SizedWriter(f, size)
        out.write(corpora.CSV_HEADER)
        out.write('1,2001-02-03,"')
        while not out.full:
            out.write(corpora.sentence(rng) + rng.choice([" ", ", ", "\n", ' ""quoted"" ']))

    corpora._atomic_file(path, fill)


def csv_case(ctx):
    size = ctx.size(1000 * MB, 30 * MB)
    path = corpora.ensure(ctx.cache, f"table-{size // MB}MB.csv", lambda p: corpora.csv_table(p, size))
    goals = [Goal("≤ 1.3× wc -l", "time", 1.3, "wc -l"), Goal("peak RSS ≤ 1.3× file", "rss", 1.3)]
    table = Case(
        name="CSV", input_label=_human(os.path.getsize(path)), input_bytes=os.path.getsize(path),
        ours=ctx.ours("open_file", path),
        peers={"wc -l": ctx.cmd(["wc", "-l", path])},
        goals=list(goals),
        runs=3 if not ctx.quick else 0)
    # One record as large as a file: the cell is capped in the answer, and neither the time nor
    # the memory may grow with what the quote swallowed.
    size = ctx.size(40 * MB, 4 * MB)
    path = corpora.ensure(ctx.cache, f"open-quote-{size // MB}MB.csv", lambda p: _csv_open_quote(p, size))
    open_quote = Case(
        name="CSV: a quote left open (one record)", input_label=_human(os.path.getsize(path)),
        input_bytes=os.path.getsize(path), ours=ctx.ours("open_file", path),
        peers={"wc -l": ctx.cmd(["wc", "-l", path])}, goals=list(goals), runs=3 if not ctx.quick else 0)
    return [table, open_quote]


def csv_window_cases(ctx):
    """The windowed table: index the file and read the first rows, and sort it by a numeric column.

    quiren-cmd runs one command a process, so each measure indexes the file anew; in the app the
    index is built once and kept for the open document. The numeric column is `amount` (field 5
    of the generated table): GNU sort is given the same field, as a plain byte-order sort with
    -n, which is the fastest form it has.
    """
    import json
    size = ctx.size(1000 * MB, 30 * MB)
    path = corpora.ensure(ctx.cache, f"table-{size // MB}MB.csv", lambda p: corpora.csv_table(p, size))
    label, nbytes = _human(os.path.getsize(path)), os.path.getsize(path)
    q = shlex.quote
    first = (f"{q(ctx.quiren_cmd)} csv_open {q(json.dumps({'path': path}))} >/dev/null && "
             f"{q(ctx.quiren_cmd)} csv_rows {q(json.dumps({'path': path, 'start': 0, 'count': 200}))} >/dev/null")
    sort_args = {"path": path, "start": 0, "count": 200, "sort": {"column": 4, "direction": "Asc"}}
    return [
        Case(name="CSV first rows (csv_open + csv_rows)", input_label=label, input_bytes=nbytes,
             ours=ctx.shell(first), peers={"wc -l": ctx.cmd(["wc", "-l", path])},
             goals=[Goal("peak RSS ≤ 0.3× file", "rss", 0.3)], runs=3 if not ctx.quick else 0),
        Case(name="CSV sort by a numeric column", input_label=label, input_bytes=nbytes,
             ours=ctx.cmd([ctx.quiren_cmd, "csv_rows", json.dumps(sort_args)]),
             peers={"GNU sort -n": ctx.shell(f"LC_ALL=C sort -t, -k5,5 -n {q(path)} >/dev/null")},
             goals=[Goal("≤ 1.0× GNU sort", "time", 1.0, "GNU sort -n")], runs=3 if not ctx.quick else 0),
        # Both held to two processors, as on the machines readers and CI have: GNU sort then has
        # two threads, and so has our sort.
        Case(name="CSV sort by a numeric column, 2 cores", input_label=label, input_bytes=nbytes,
             ours=ctx.cmd(["taskset", "-c", "0,1", ctx.quiren_cmd, "csv_rows", json.dumps(sort_args)]),
             peers={"GNU sort -n": ctx.shell(f"LC_ALL=C taskset -c 0,1 sort -t, -k5,5 -n {q(path)} >/dev/null")},
             goals=[Goal("≤ 1.0× GNU sort", "time", 1.0, "GNU sort -n")], runs=3 if not ctx.quick else 0,
             unavailable="" if shutil.which("taskset") else "taskset missing (util-linux)"),
    ]


def _yaml_peer():
    """python3 yaml.safe_load with the C loader when PyYAML was built with libyaml."""
    try:
        import yaml
    except ImportError:
        return None, "PyYAML missing (apt-get install python3-yaml)"
    loader = "CSafeLoader" if hasattr(yaml, "CSafeLoader") else "SafeLoader"
    return loader, ""


def yaml_case(ctx):
    size = ctx.size(20 * MB, 1 * MB)
    path = corpora.ensure(ctx.cache, f"config-{size // MB}MB.yaml", lambda p: corpora.yaml_document(p, size))
    loader, missing = _yaml_peer()
    case = Case(name="YAML", input_label=_human(os.path.getsize(path)), input_bytes=os.path.getsize(path),
                ours=ctx.ours("open_file", path), unavailable=missing)
    if loader:
        label = f"python yaml ({loader})"
        code = f"import yaml,sys\nwith open(sys.argv[1],'rb') as f: yaml.load(f, Loader=yaml.{loader})"
        case.peers = {label: ctx.cmd(_python(code, path))}
        case.goals = [Goal("≥ 2× faster than python yaml", "time", 1 / 2, label)]
    return case


def screenplay_case(ctx):
    # One size in both modes: a feature film is a few hundred kilobytes, so 1 MB is already long.
    path = corpora.ensure(ctx.cache, "script-1MB.fountain", lambda p: corpora.screenplay(p, 1 * MB))
    return Case(
        name="Screenplay (parse_screenplay)", input_label=_human(os.path.getsize(path)),
        input_bytes=os.path.getsize(path), ours=ctx.ours("parse_screenplay", path),
        goals=[Goal("≤ 0.5 s", "seconds", 0.5)])


def tree_case(ctx):
    files = ctx.size(20_000, 2_000)
    large, large_size = ctx.size((4, 16 * MB), (2, 2 * MB))
    path = corpora.ensure(ctx.cache, f"tree-{files}",
                          lambda p: corpora.tree(p, files, large, large_size))
    total = corpora.tree_bytes(path)
    return Case(
        name=f"Tree {files} files", input_label=_human(total), input_bytes=total,
        ours=ctx.ours("scan_directory", path),
        peers={"find + xargs cat": ctx.shell(f"find {shlex.quote(path)} -type f -print0 | xargs -0 cat >/dev/null")},
        goals=[Goal("≤ 0.8× find + xargs cat", "time", 0.8, "find + xargs cat")])


def search_case(ctx):
    """Full-text search of the tree bench's workspace for one literal word, against ripgrep
    counting the same word. Ours reads only the formats the tree shows and skips files over its
    size limit, so it never reads more than ripgrep does."""
    import json
    import shutil
    files = ctx.size(20_000, 2_000)
    large, large_size = ctx.size((4, 16 * MB), (2, 2 * MB))
    path = corpora.ensure(ctx.cache, f"tree-{files}",
                          lambda p: corpora.tree(p, files, large, large_size))
    total = corpora.tree_bytes(path)
    query = "smörgåsbord"
    args = json.dumps({"query": query, "roots": [path], "limit": 100000, "case_sensitive": True})
    rg = shutil.which("rg")

    def build(name, pin):
        case = Case(name=name, input_label=_human(total), input_bytes=total,
                    ours=ctx.cmd(pin + [ctx.quiren_cmd, "search_workspace", args]),
                    goals=[Goal("≤ 1.5× rg -F --count-matches", "time", 1.5, "rg -F --count-matches")])
        if rg:
            # Counting is the goal's peer; printing every matching line with its number is what
            # ours does (it writes each line as JSON), so that peer is shown beside it.
            case.peers = {"rg -F --count-matches": ctx.cmd(pin + [rg, "-F", "--count-matches", query, path]),
                          "rg -F -n": ctx.cmd(pin + [rg, "-F", "-n", query, path])}
        else:
            case.unavailable = "ripgrep (rg) is not installed"
        return case

    cases = [build(f"Search {files} files", [])]
    # Users and CI have two cores: on a larger machine both tools are also held to two of them
    # (each sizes its thread pool by the CPUs it may use).
    taskset = shutil.which("taskset")
    if taskset and (os.cpu_count() or 1) > 2:
        cases.append(build(f"Search {files} files on 2 cores", [taskset, "-c", "0,1"]))
    return cases + [search_first_result_case(ctx, path, query)]


def search_first_result_case(ctx, path, query):
    """The same workspace searched from a page: quiren-web asked as the page asks (its limit of
    50, letters folded), timed until the first matches arrive on the event stream."""
    import search_probe
    case = Case(name="Search: first result on the page", input_label="quiren-web",
                goals=[Goal("≤ 100 ms", "seconds", 0.1)])
    webs = [p for p in (os.path.join(ctx.build, "quiren-web"), os.path.join(ctx.build, "src", "shell", "quiren-web"))
            if os.access(p, os.X_OK)]
    if not webs:
        case.unavailable = "quiren-web is not built (cmake --build --preset release --target quiren-web)"
        return case
    web = webs[0]
    session = search_probe.Session(ctx, web, path, query, 50)
    case.ours, case.cleanup = session.run, session.close
    return case


# The first useful screen: a returning reader's workspace listed and their last document drawn.
USEFUL_DOCUMENT = "last-read.md"


def _useful_workspace(path, files):
    corpora.tree(path, files, 0, 0) if files > 1 else os.makedirs(path)
    _ensure_last_read(path)


def _ensure_last_read(path):
    doc = os.path.join(path, USEFUL_DOCUMENT)
    if not os.path.exists(doc):
        with open(doc, "w", encoding="utf-8") as f:
            f.write("# Where I left off\n\n" + "A paragraph of the notes read last time.\n\n" * 40)
    return doc


def useful_screen_cases(ctx):
    cases = []
    for files in (1, 2_000, 20_000) if not ctx.quick else (1, 2_000):
        case = Case(name=f"Start-up (first useful screen), {files} files", input_label="tree + last document",
                    goals=[Goal("≤ 1.5 s", "seconds", 1.5)])
        cases.append(case)
        app, page, why = startup.locate(ctx.root, ctx.build)
        if why:
            case.unavailable = why
            continue
        # The one file of the smallest workspace is the document itself.
        path = corpora.ensure(ctx.cache, f"startup-tree-{files}",
                              lambda p, n=files: _useful_workspace(p, n - 1 if n > 1 else 1))
        doc = _ensure_last_read(path)
        try:
            session = startup.Session(ctx, app, page)
            case.ours = session.returning_reader(ctx.root, ctx.quiren_cmd, path, doc)
        except (measure.Failed, OSError, subprocess.CalledProcessError) as e:
            case.unavailable = f"could not start: {e}"
        else:
            case.cleanup = session.close
    return cases


def startup_case(ctx):
    case = Case(name="Start-up (first paint)", input_label="welcome",
                goals=[Goal("≤ 1.1× MiniBrowser", "time", 1.1, "MiniBrowser")])
    app, page, why = startup.locate(ctx.root, ctx.build)
    if why:
        case.unavailable = why
        return case
    try:
        session = startup.Session(ctx, app, page)
    except (measure.Failed, OSError) as e:
        case.unavailable = f"could not start: {e}"
        return case
    case.ours, case.peers = session.ours, {"MiniBrowser": session.minibrowser}
    case.cleanup = session.close
    return case


# The reader views: each large document opened in the page through quiren-web, in headless
# Chromium. The figure is the time from the click on the document's card in the tree to the first
# frame showing the view; page memory, the longest task and scrolling come along (bench/views.py).
# The selector names an element that only exists once the view has drawn its content.
def _view_goals(first_paint_s, task_ms, complete_s=None, page_elements=None):
    """A row's own goals: the first paint, the longest task both while opening and while
    scrolling, and where asked the time until the whole document is in the sheet (a long
    Markdown body arrives in slices after its first screen) and the elements left in the
    document after scrolling through it (what style, layout and paint have to go over)."""
    goals = [Goal(f"first paint ≤ {first_paint_s * 1000:.0f} ms", "seconds", first_paint_s)]
    if complete_s is not None:
        goals.append(Goal(f"whole document in ≤ {complete_s:g} s", "extra:complete_ms", complete_s * 1000))
    goals += [Goal(f"opening: no task > {task_ms} ms", "extra:longest_task_ms", task_ms),
              Goal(f"scrolling: no task > {task_ms} ms", "extra:scroll_longest_task_ms", task_ms)]
    if page_elements is not None:
        goals.append(Goal(f"elements in the page ≤ {page_elements:,}", "extra:page_elements", page_elements))
    return goals


# (name, file name, the selector of the view's rows, generator, goals). What a reader should
# never feel: a first paint later than half a second, or a task that holds the page past 100 ms
# (a dropped beat while reading); slower rows have looser goals where typesetting is the point.
VIEW_DOCS = [
    ("View: CSV 5000×20", "view-table-5000x20.csv", ".csv-table tbody tr.csv-row",
     lambda p: corpora.csv_table(p, 0, rows=5000, columns=20), _view_goals(0.5, 100)),
    ("View: JSON 20 MB", "view-tree-20MB.json", ".json-line",
     lambda p: corpora.json_document(p, 20 * MB, seed=21), _view_goals(0.5, 100)),
    # Laid out in the back end and drawn a window at a time: the page never holds the text.
    ("View: JSON 200 MB", "view-tree-200MB.json", ".json-line",
     lambda p: corpora.json_document(p, 200 * MB, seed=23), _view_goals(1.0, 100)),
    ("View: YAML 1.5 MB", "view-deploy-1.5MB.yaml", ".yaml-text",
     lambda p: corpora.yaml_document(p, 1_500_000), _view_goals(0.5, 100)),
    # Past open_file's cap a source file is read in windows of lines, drawn as text rows.
    ("View: source 100 000 lines", "view-source-100k.py", ".code-line, .text-line",
     lambda p: corpora.source_file(p, 100_000), _view_goals(0.5, 100)),
    # A log past open_file's cap is read in windows of lines: its view draws rows, not one <pre>.
    ("View: log 10 MB", "view-server-10MB.log", ".plaintext-viewer pre, .plaintext-viewer .text-line",
     lambda p: corpora.log_file(p, 10 * MB), _view_goals(0.5, 100)),
    # The first screen of a text far past open_file's cap, and what quiren-web holds for it
    # (the peak RSS column is the server's).
    ("View: text 1 GB", "view-server-1GB.log", ".plaintext-viewer .text-line",
     lambda p: corpora.log_file(p, 1024 * MB), _view_goals(1.5, 100)),
    # The elements in the page must stay bounded by what is near the viewport, however long the
    # document.
    ("View: Markdown 5 MB", "view-long-5MB.md", ".markdown-content > *",
     lambda p: corpora.markdown(p, 5 * MB, seed=22), _view_goals(0.5, 100, complete_s=2, page_elements=15_000)),
    # Formulas and fenced code are typeset and coloured in the page; the first screen must not
    # wait for the rest of them.
    ("View: Markdown 5 MB, 2000 code blocks, 500 formulas", "view-code-maths-5MB.md", ".markdown-content > *",
     lambda p: corpora.markdown_code_maths(p, 5 * MB), _view_goals(1.0, 200, page_elements=15_000)),
]


def view_cases(ctx):
    web, why = views.locate(ctx.root, ctx.build)
    # Their own folder, so the workspace the page scans holds just these documents.
    cache = os.path.join(ctx.cache, "views")
    cases = []
    for name, file_name, ready, make, goals in VIEW_DOCS:
        path = corpora.ensure(cache, file_name, make)
        size = os.path.getsize(path)
        case = Case(name=name, input_label=_human(size), input_bytes=size, unavailable=why,
                    goals=list(goals), runs=3 if ctx.quick else 0)
        if not why:
            session = views.Session(ctx, web, os.path.dirname(path), path, ready)
            case.ours, case.cleanup = session.run, session.close
        cases.append(case)
    return cases


CASES = [
    ("markdown", markdown),
    ("json", json_case),
    ("csv", csv_case),
    ("csv-window", csv_window_cases),
    ("yaml", yaml_case),
    ("screenplay", screenplay_case),
    ("tree", tree_case),
    ("search", search_case),
    ("start-up", startup_case),
    ("start-up-useful", useful_screen_cases),
    ("views", view_cases),
]


def all_cases(ctx, only=None):
    for key, build in CASES:
        if only and only.lower() not in key:
            continue
        built = build(ctx)
        yield from built if isinstance(built, list) else [built]
