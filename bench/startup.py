"""Start-up to first paint, under a private Xvfb.

How the two sides say "painted":
- `quiren`, started with QUIREN_BENCH_FIRST_PAINT=1, prints a line containing "quiren-first-paint"
  on standard output or error (flushed at once) when the page has painted the welcome document;
  it may then exit.
- WebKitGTK's MiniBrowser shows a copy of the built page from disk; we add one module script at
  the end of the copy's body that logs the same marker two animation frames after the page's own
  modules ran, and MiniBrowser writes console messages out (to standard error).
The time is from spawning the program to reading that line.

The "first useful screen" cases start `quiren` as a returning reader: a workspace of N files
already set up and one Markdown document last read in it. With QUIREN_BENCH_FIRST_PAINT=useful the
app prints the marker once the tree is listed and that document is drawn (it has no peer: a bare
browser has no back end to list a tree or open a document).
"""
import glob
import json
import os
import re
import shutil
import subprocess
import tempfile

import measure

MARKER = "quiren-first-paint"
PAINT_PROBE = ('<script type="module">requestAnimationFrame(() => requestAnimationFrame(() => '
               f'console.log("{MARKER}")));</script>')


def _identifier(root):
    """The application id, read from the one header the program takes it from."""
    with open(os.path.join(root, "src", "util", "identity.h"), encoding="utf-8") as f:
        match = re.search(r'kIdentifier = "([^"]+)"', f.read())
    if not match:
        raise measure.Failed("the application id is missing from src/util/identity.h")
    return match.group(1)


def _minibrowser():
    found = sorted(glob.glob("/usr/lib/*/webkit2gtk-4.1/MiniBrowser"))
    return found[0] if found else None


def locate(root, build):
    """Returns (app, page_dir, reason_unavailable)."""
    apps = [p for p in (os.path.join(build, "quiren"), os.path.join(build, "src", "shell", "quiren"))
            if os.access(p, os.X_OK)]
    # The build writes the page it packs into the app beside the app; a hand-run Vite build
    # leaves it in ui/dist.
    pages = [p for p in (os.path.join(build, "src", "shell", "page"), os.path.join(root, "ui", "dist"))
             if os.path.exists(os.path.join(p, "index.html"))]
    if not apps:
        return None, None, "the desktop app is not built yet"
    if not pages:
        return None, None, "the built page is missing"
    if not _minibrowser():
        return None, None, "MiniBrowser missing (libwebkit2gtk-4.1-dev)"
    if not shutil.which("Xvfb"):
        return None, None, "Xvfb missing (apt-get install xvfb)"
    return apps[0], pages[0], ""


class Session:
    def __init__(self, ctx, app, page):
        self.app = app
        self.page_copy = os.path.join(ctx.cache, "startup-page")
        shutil.rmtree(self.page_copy, ignore_errors=True)
        shutil.copytree(page, self.page_copy)
        index = os.path.join(self.page_copy, "index.html")
        with open(index, encoding="utf-8") as f:
            html = f.read()
        with open(index, "w", encoding="utf-8") as f:
            f.write(html.replace("</body>", PAINT_PROBE + "</body>", 1))
        self.timeout = 60.0
        self.xvfb, display = self._start_xvfb()
        home = tempfile.mkdtemp(prefix="quiren-bench-home-")
        self.home = home
        self.env = dict(ctx.env, DISPLAY=display, GSETTINGS_BACKEND="memory", HOME=home,
                        XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"),
                        XDG_CACHE_HOME=os.path.join(home, "cache"))
        self.env.pop("WAYLAND_DISPLAY", None)

    @staticmethod
    def _start_xvfb():
        read_end, write_end = os.pipe()
        proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24",
                                 "-nolisten", "tcp"], pass_fds=(write_end,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as r:
            number = r.readline().strip()
        if not number:
            proc.kill()
            raise measure.Failed("Xvfb did not start")
        return proc, ":" + number

    def ours(self):
        env = dict(self.env, QUIREN_BENCH_FIRST_PAINT="1")
        return measure.run_until_line([self.app], MARKER, env=env, timeout=self.timeout)

    def returning_reader(self, ctx_root, quiren_cmd, workspace, document):
        """Sets this session's HOME up as a reader's who added `workspace` and last read
        `document`, and returns the callable that times the first useful screen."""
        def cmd(name, args):
            subprocess.run([quiren_cmd, name, json.dumps(args)], env=self.env, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        config = json.loads(subprocess.run([quiren_cmd, "get_settings", "{}"], env=self.env, check=True,
                                           capture_output=True, text=True).stdout)
        config["directories"] = [{"path": workspace, "enabled_formats": None}]
        config["onboarded"] = True
        cmd("update_settings", {"newConfig": config})
        cmd("record_file_open", {"path": document})
        # A window as wide as the screen, so both sidebars are out and the tree is on the screen
        # (a small first window puts them away).
        state = os.path.join(self.env["XDG_CONFIG_HOME"], _identifier(ctx_root), ".window-state.json")
        os.makedirs(os.path.dirname(state), exist_ok=True)
        with open(state, "w", encoding="utf-8") as f:
            json.dump({"main": {"width": 1280, "height": 800, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0,
                                "maximized": False, "visible": True, "decorated": True,
                                "fullscreen": False}}, f)
        env = dict(self.env, QUIREN_BENCH_FIRST_PAINT="useful",
                   QUIREN_BENCH_USEFUL_NAME=os.path.basename(document))
        return lambda: measure.run_until_line([self.app], MARKER, env=env, timeout=self.timeout)

    def minibrowser(self):
        argv = [_minibrowser(), "--enable-write-console-messages-to-stdout=true",
                "file://" + os.path.join(self.page_copy, "index.html")]
        return measure.run_until_line(argv, MARKER, env=self.env, timeout=self.timeout)

    def close(self):
        self.xvfb.terminate()
        self.xvfb.wait()
        shutil.rmtree(self.home, ignore_errors=True)
