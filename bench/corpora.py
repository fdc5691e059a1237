"""Deterministic benchmark inputs.

Every generator draws from its own seeded random.Random, so the same size gives the same bytes on
every machine. Files are written to a temporary name and renamed into place, so an interrupted run
never leaves a half-written corpus that a later run would mistake for a finished one.
"""
import json
import os
import random
import shutil
import time

MB = 1_000_000

# Bump when a generator changes shape: old caches are then ignored instead of silently reused.
GENERATOR_VERSION = 1

WORDS = (
    "the reader opens a document and every line stays where the author left it while the sheet "
    "keeps a calm rhythm of headings lists tables and quiet margins so long evenings of review "
    "feel lighter than before because nothing moves unless you ask it to"
).split() + ["café", "naïve", "Straße", "façade", "東京", "Ωmega", "żółw", "smörgåsbord", "📘", "—"]


def words(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n))


def sentence(rng, lo=6, hi=16):
    s = words(rng, rng.randint(lo, hi))
    return s[:1].upper() + s[1:] + rng.choice([".", ".", ".", "?", "!"])


class SizedWriter:
    """Writes text until a byte budget is spent; `full` tells the generator to stop."""

    def __init__(self, f, budget):
        self.f, self.budget, self.written = f, budget, 0

    def write(self, text):
        data = text.encode("utf-8")
        self.f.write(data)
        self.written += len(data)

    @property
    def full(self):
        return self.written >= self.budget


def _atomic_file(path, fill):
    tmp = path + ".partial"
    with open(tmp, "wb") as f:
        fill(f)
    os.replace(tmp, path)


# --- Markdown: headings, paragraphs with inline markup, lists, task lists, tables, code, quotes,
# footnotes, in the proportions of a long technical manual.

def _md_inline(rng, chapter, notes):
    parts = []
    for _ in range(rng.randint(3, 7)):
        kind = rng.randrange(9)
        w = words(rng, rng.randint(1, 3))
        if kind == 0:
            parts.append(f"*{w}*")
        elif kind == 1:
            parts.append(f"**{w}**")
        elif kind == 2:
            parts.append(f"`{w.replace(' ', '_')}()`")
        elif kind == 3:
            parts.append(f"[{w}](https://example.org/{chapter}/{rng.randrange(1000)})")
        elif kind == 4:
            parts.append(f"~~{w}~~")
        elif kind == 5 and len(notes) < 6:
            label = f"c{chapter}n{len(notes)}"
            notes.append(label)
            parts.append(f"{w}[^{label}]")
        else:
            parts.append(sentence(rng))
    return " ".join(parts)


def _md_table(rng):
    cols = rng.randint(3, 6)
    head = "| " + " | ".join(words(rng, 1).title() for _ in range(cols)) + " |"
    align = "|" + "|".join(rng.choice([" --- ", " :--- ", " :---: ", " ---: "]) for _ in range(cols)) + "|"
    rows = []
    for _ in range(rng.randint(3, 12)):
        cells = [str(rng.randrange(100000)) if rng.random() < 0.3 else words(rng, rng.randint(1, 4))
                 for _ in range(cols)]
        rows.append("| " + " | ".join(cells) + " |")
    return "\n".join([head, align, *rows])


CODE_SNIPPETS = {
    "python": "def total(items):\n    return sum(i.price * i.count for i in items if i.count > 0)\n",
    "rust": "fn main() {\n    let xs: Vec<u32> = (0..10).map(|x| x * x).collect();\n    println!(\"{:?}\", xs);\n}\n",
    "json": "{\n  \"name\": \"reader\",\n  \"enabled\": true,\n  \"size\": [500, 600]\n}\n",
    "sh": "for f in *.md; do\n  wc -w \"$f\"\ndone\n",
}


def markdown(path, size, seed=11):
    rng = random.Random(seed)

    def fill(f):
        out = SizedWriter(f, size)
        chapter = 0
        while not out.full:
            chapter += 1
            notes = []
            out.write(f"# Chapter {chapter}: {words(rng, 3).title()}\n\n")
            for _ in range(rng.randint(2, 4)):
                out.write(f"## {words(rng, rng.randint(2, 5)).title()}\n\n")
                for _ in range(rng.randint(3, 8)):
                    kind = rng.randrange(10)
                    if kind < 4:
                        out.write(_md_inline(rng, chapter, notes) + "\n\n")
                    elif kind == 4:
                        for _ in range(rng.randint(2, 6)):
                            out.write(f"- {_md_inline(rng, chapter, notes)}\n")
                            if rng.random() < 0.3:
                                out.write(f"  - {sentence(rng)}\n")
                        out.write("\n")
                    elif kind == 5:
                        for i in range(rng.randint(2, 6)):
                            out.write(f"{i + 1}. {sentence(rng)}\n")
                        out.write("\n")
                    elif kind == 6:
                        for _ in range(rng.randint(2, 5)):
                            out.write(f"- [{rng.choice([' ', 'x'])}] {sentence(rng, 3, 8)}\n")
                        out.write("\n")
                    elif kind == 7:
                        out.write(_md_table(rng) + "\n\n")
                    elif kind == 8:
                        lang = rng.choice(sorted(CODE_SNIPPETS))
                        out.write(f"```{lang}\n{CODE_SNIPPETS[lang] * rng.randint(1, 4)}```\n\n")
                    else:
                        out.write(f"> {sentence(rng)}\n> {sentence(rng)}\n\n")
                if rng.random() < 0.4:
                    out.write(f"### {words(rng, 3).title()}\n\n{_md_inline(rng, chapter, notes)}\n\n")
            for label in notes:
                out.write(f"[^{label}]: {sentence(rng)}\n\n")
            if rng.random() < 0.2:
                out.write("---\n\n")

    _atomic_file(path, fill)


# --- JSON: one pretty-printed object holding an array of nested records.

FORMULAS = [
    r"e^{i\pi} + 1 = 0",
    r"\sum_{k=1}^{n} k = \frac{n(n+1)}{2}",
    r"\int_0^1 x^2\,dx = \frac{1}{3}",
    r"\sqrt{a^2 + b^2}",
    r"\begin{pmatrix} a & b \\ c & d \end{pmatrix}",
]


def markdown_code_maths(path, size, code_blocks=2000, formulas=500, seed=23):
    """A long manual with exactly `code_blocks` fenced blocks and `formulas` formulas (a fifth
    of them display maths), spread evenly through prose up to `size` bytes."""
    rng = random.Random(seed)

    def fill(f):
        out = SizedWriter(f, size)
        # Prose padding per section so that the blocks spread over the whole document.
        sections = code_blocks
        per_section = max(0, size // sections - 400)
        chapter = 0
        for i in range(sections):
            if i % 20 == 0:
                chapter += 1
                out.write(f"# Chapter {chapter}: {words(rng, 3).title()}\n\n")
            out.write(f"## {words(rng, rng.randint(2, 5)).title()}\n\n")
            written = 0
            while written < per_section:
                para = " ".join(sentence(rng) for _ in range(4))
                out.write(para + "\n\n")
                written += len(para) + 2
            if i * formulas // sections != (i + 1) * formulas // sections:
                tex = FORMULAS[i % len(FORMULAS)]
                if i % 5 == 0:
                    out.write(f"$$\n{tex}\n$$\n\n")
                else:
                    out.write(f"As shown, ${tex}$ holds for every case.\n\n")
            lang = sorted(CODE_SNIPPETS)[i % len(CODE_SNIPPETS)]
            out.write(f"```{lang}\n{CODE_SNIPPETS[lang]}```\n\n")

    _atomic_file(path, fill)


def _json_record(rng, i):
    return {
        "id": i,
        "uuid": "%08x-%04x-%04x" % (rng.getrandbits(32), rng.getrandbits(16), rng.getrandbits(16)),
        "name": words(rng, 2).title(),
        "active": rng.random() < 0.7,
        "score": round(rng.uniform(-1000, 1000), rng.randint(0, 6)),
        "ratio": rng.random() * 10 ** rng.randint(-8, 8),
        "count": rng.randrange(-(2 ** 40), 2 ** 40),
        "parent": None if rng.random() < 0.5 else rng.randrange(i + 1),
        "tags": [words(rng, 1) for _ in range(rng.randint(0, 5))],
        "note": sentence(rng) + ("\n\t\"quoted\" \\ back" if rng.random() < 0.1 else ""),
        "address": {
            "street": f"{rng.randrange(1, 999)} {words(rng, 2).title()}",
            "city": rng.choice(["Lyon", "Zürich", "Kraków", "東京", "São Paulo", "Reykjavík"]),
            "geo": [round(rng.uniform(-90, 90), 6), round(rng.uniform(-180, 180), 6)],
        },
        "history": [{"at": 1_600_000_000 + rng.randrange(10 ** 8), "event": rng.choice(["open", "pin", "sort"])}
                    for _ in range(rng.randint(0, 4))],
    }


def json_document(path, size, seed=12):
    rng = random.Random(seed)

    def fill(f):
        out = SizedWriter(f, size)
        out.write('{\n  "meta": {"generator": "quiren bench", "version": 1},\n  "records": [\n')
        i = 0
        while True:
            body = json.dumps(_json_record(rng, i), indent=2, ensure_ascii=False)
            out.write("    " + body.replace("\n", "\n    "))
            i += 1
            if out.full:
                break
            out.write(",\n")
        out.write("\n  ]\n}\n")

    _atomic_file(path, fill)


# --- CSV: a header and typed columns, some quoted fields with commas, quotes and line breaks.
# A gigabyte row by row in Python takes minutes, so we build a pool of distinct blocks and lay
# them out in a seeded order: the parser still sees varied, realistic rows throughout.

CSV_HEADER = "id,date,name,city,amount,quantity,ratio,active,email,comment,category,code\n"


def _csv_row(rng, i):
    comment = sentence(rng, 3, 10)
    r = rng.random()
    if r < 0.05:
        comment = '"' + comment[:-1] + ', ""indeed""' + comment[-1] + '"'
    elif r < 0.07:
        comment = '"' + comment + '\nsecond line"'
    elif r < 0.2:
        comment = '"' + comment + ', with a comma"'
    return ",".join([
        str(i),
        "20%02d-%02d-%02d" % (rng.randrange(100), rng.randint(1, 12), rng.randint(1, 28)),
        words(rng, 2).title(),
        rng.choice(["Lyon", "Zürich", "Kraków", "東京", "São Paulo", "Reykjavík", "Oslo"]),
        "%.2f" % rng.uniform(-10000, 10000),
        str(rng.randrange(1000)),
        repr(rng.random()),
        rng.choice(["true", "false"]),
        "%s@example.org" % words(rng, 1),
        comment,
        rng.choice(["A", "B", "C", "D"]),
        "%06X" % rng.getrandbits(24),
    ]) + "\n"


def csv_table(path, size, seed=13, rows=None, columns=None):
    rng = random.Random(seed)

    def fill(f):
        if rows is not None:  # a fixed shape (rows x columns) for the viewers
            f.write((",".join(f"col_{c + 1}" for c in range(columns)) + "\n").encode())
            for i in range(rows):
                cells = [str(i)] + [words(rng, rng.randint(1, 3)) if c % 3 else "%.3f" % rng.uniform(0, 1e6)
                                    for c in range(1, columns)]
                f.write((",".join(cells) + "\n").encode("utf-8"))
            return
        out = SizedWriter(f, size)
        out.write(CSV_HEADER)
        block_size = min(MB, max(size // 8, 1))
        pool = []
        i = 0
        for _ in range(32 if size > 64 * MB else 4):
            rows_text = []
            n = 0
            while n < block_size:
                row = _csv_row(rng, i)
                i += 1
                rows_text.append(row)
                n += len(row.encode("utf-8"))
            pool.append("".join(rows_text).encode("utf-8"))
        while not out.full:
            block = rng.choice(pool)
            f.write(block)
            out.written += len(block)

    _atomic_file(path, fill)


# --- YAML: a configuration-style mapping with a long list of nested service descriptions.

def _yaml_service(rng, i):
    lines = [
        f"  - name: service-{i}",
        f"    description: {sentence(rng)}" if rng.random() < 0.6 else f"    description: \"{sentence(rng)}\"",
        f"    replicas: {rng.randint(1, 12)}",
        f"    enabled: {rng.choice(['true', 'false'])}",
        f"    weight: {rng.uniform(0, 1):.4f}",
        f"    owner: {rng.choice(['null', 'ops', 'web', 'data'])}",
        f"    tags: [{', '.join(words(rng, 1) for _ in range(rng.randint(1, 4)))}]",
        "    ports:",
    ]
    for _ in range(rng.randint(1, 3)):
        lines.append(f"      - {{port: {rng.randint(1024, 65535)}, protocol: {rng.choice(['tcp', 'udp'])}}}")
    lines.append("    env:")
    for _ in range(rng.randint(1, 5)):
        lines.append(f"      {words(rng, 1).upper().replace('—', 'DASH')}_{rng.randrange(100)}: '{words(rng, 2)}'")
    if rng.random() < 0.3:
        lines.append("    script: |")
        for _ in range(rng.randint(2, 5)):
            lines.append(f"      echo {words(rng, 4)}")
    return "\n".join(lines) + "\n"


def yaml_document(path, size, seed=14):
    rng = random.Random(seed)

    def fill(f):
        out = SizedWriter(f, size)
        out.write("# Generated deployment description\nversion: 3\nproject:\n  name: bench\n"
                  "  owners: [ops, web]\nservices:\n")
        i = 0
        while not out.full:
            out.write(_yaml_service(rng, i))
            i += 1

    _atomic_file(path, fill)


# --- Source code: a long Python module for the code viewer.

def source_file(path, lines, seed=15):
    rng = random.Random(seed)

    def fill(f):
        n = 0
        f.write(b'"""Generated module."""\nimport math\n\n')
        n += 3
        while n < lines:
            name = "_".join(words(rng, 2).encode("ascii", "ignore").decode().split()) or "fn"
            body = [f"def {name}_{n}(value, factor={rng.randint(1, 9)}):",
                    f"    \"\"\"{sentence(rng)}\"\"\"",
                    f"    total = 0",
                    f"    for i in range({rng.randint(2, 50)}):",
                    f"        total += math.sqrt(i * factor) + value  # {words(rng, 3)}",
                    f"    return {{'name': '{name}', 'total': total}}",
                    ""]
            body = body[: lines - n]
            f.write(("\n".join(body) + "\n").encode("utf-8"))
            n += len(body)

    _atomic_file(path, fill)


# --- A server log: timestamped lines of a few shapes, for the plain-text view.

def log_file(path, size, seed=24):
    rng = random.Random(seed)
    levels = ["INFO"] * 12 + ["DEBUG"] * 6 + ["WARN"] * 2 + ["ERROR"]

    def fill(f):
        written = 0
        t = 1_760_000_000.0
        while written < size:
            t += rng.expovariate(20)
            stamp = time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(t)) + f".{int(t * 1000) % 1000:03d}Z"
            level = rng.choice(levels)
            if rng.random() < 0.7:
                msg = (f"request handled method=GET path=/api/{words(rng, 1).lower()}/{rng.randint(1, 99999)} "
                       f"status={rng.choice([200, 200, 200, 304, 404, 500])} ms={rng.randint(1, 900)}")
            else:
                msg = sentence(rng)
            line = f"{stamp} {level:<5} [worker-{rng.randint(1, 8)}] {msg}\n".encode("utf-8")
            f.write(line)
            written += len(line)

    _atomic_file(path, fill)


# --- A folder tree: five levels, mixed formats and sizes, a few large files.

TREE_KINDS = [(".md", 30), (".txt", 15), (".json", 10), (".csv", 10), (".yaml", 10), (".py", 10),
              (".js", 5), (".ini", 5), (".bin", 5)]


def _tree_file_body(rng, ext, n):
    if ext == ".bin":
        return bytes(rng.getrandbits(8) for _ in range(n))
    if ext == ".json":
        text = json.dumps([_json_record(rng, i) for i in range(max(1, n // 600))], indent=1, ensure_ascii=False)
    elif ext == ".csv":
        text = CSV_HEADER + "".join(_csv_row(rng, i) for i in range(max(1, n // 120)))
    elif ext == ".yaml":
        text = "services:\n" + "".join(_yaml_service(rng, i) for i in range(max(1, n // 400)))
    elif ext == ".md":
        text = f"# {words(rng, 3).title()}\n\n" + "\n\n".join(sentence(rng) for _ in range(max(1, n // 90)))
    elif ext == ".ini":
        text = "".join(f"[{words(rng, 1)}]\nkey_{i} = {words(rng, 2)}\n" for i in range(max(1, n // 40)))
    else:
        text = "\n".join(sentence(rng) for _ in range(max(1, n // 90)))
    return text.encode("utf-8")


def tree(path, files, large_files, large_size, seed=16):
    rng = random.Random(seed)
    tmp = path + ".partial"
    shutil.rmtree(tmp, ignore_errors=True)
    dirs = [tmp]
    frontier = [tmp]
    for level in range(5):
        nxt = []
        for d in frontier:
            for k in range(3):
                sub = os.path.join(d, f"{words(rng, 1).encode('ascii', 'ignore').decode() or 'part'}-{level}{k}")
                os.makedirs(sub)
                nxt.append(sub)
        dirs += nxt
        frontier = nxt
    exts = [e for e, w in TREE_KINDS for _ in range(w)]
    for i in range(files):
        ext = rng.choice(exts)
        if i < large_files:
            ext, n = ".txt", large_size
        else:
            n = int(min(64_000, rng.lognormvariate(7.5, 1.0)))
        d = rng.choice(dirs)
        if i < large_files:
            line = (sentence(rng) + "\n").encode("utf-8")
            body = line * (n // len(line) + 1)
        else:
            body = _tree_file_body(rng, ext, n)
        with open(os.path.join(d, f"file-{i:05d}{ext}"), "wb") as f:
            f.write(body)
    os.replace(tmp, path)


def tree_bytes(path):
    total = 0
    for root, _, names in os.walk(path):
        for name in names:
            total += os.lstat(os.path.join(root, name)).st_size
    return total


# --- Fountain: a long screenplay with every kind of element (headings with numbers, action with
# emphasis and notes, cues with extensions, parentheticals, dual dialogue, transitions, sections,
# synopses, centred and lyric lines, boneyard), for the full screenplay parser and its pagination.

_CUES = ["MARTA", "ELIAS", "DR. OKAFOR", "THE BOSS", "NAK", "SOPHISTICATED WOMAN"]


def screenplay(path, size, seed=17):
    rng = random.Random(seed)

    def fill(f):
        out = SizedWriter(f, size)
        out.write("Title:\n\t_**GENERATED**_\n\t*A long script*\nAuthor: Bench\nDraft date: 1/1/2026\n\n")
        scene = 0
        while not out.full:
            scene += 1
            if scene % 25 == 1:
                out.write(f"# Act {scene // 25 + 1}\n\n= {sentence(rng)}\n\n")
            place = " ".join(words(rng, 3).split()).upper()
            out.write(f"{rng.choice(['INT.', 'EXT.', 'INT./EXT.'])} {place} - {rng.choice(['DAY', 'NIGHT'])} #{scene}#\n\n")
            for _ in range(rng.randint(4, 10)):
                kind = rng.random()
                if kind < 0.3:
                    out.write(f"{sentence(rng)} *{words(rng, 2)}* {sentence(rng, 10, 30)} [[{words(rng, 4)}]]\n\n")
                elif kind < 0.8:
                    cue = rng.choice(_CUES) + rng.choice(["", "", " (V.O.)", " (O.S.)", " (CONT'D)"])
                    paren = f"({words(rng, 2)})\n" if rng.random() < 0.3 else ""
                    lines = "\n".join(sentence(rng) for _ in range(rng.randint(1, 4)))
                    out.write(f"{cue}\n{paren}{lines}\n\n")
                    if rng.random() < 0.1:
                        out.write(f"{rng.choice(_CUES)} ^\n{sentence(rng)}\n\n")
                elif kind < 0.9:
                    out.write(f"{rng.choice(['CUT TO:', 'SMASH CUT TO:', '> FADE OUT.'])}\n\n")
                elif kind < 0.95:
                    out.write(f"> {words(rng, 3).upper()} <\n\n~{sentence(rng)}\n\n")
                else:
                    out.write(f"/* {sentence(rng)}\n{sentence(rng)} */\n\n")

    _atomic_file(path, fill)


# --- The cache: each input is generated once per shape and reused.

def ensure(cache_dir, name, make):
    """Returns cache_dir/vN/name, generating it with make(path) when it is missing."""
    folder = os.path.join(cache_dir, f"v{GENERATOR_VERSION}")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        print(f"  generating {name} ...", flush=True)
        make(path)
    return path
