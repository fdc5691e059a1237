"""The reader views with large documents: quiren-web in headless Chromium.

One session per case: bench/view_probe.mjs driving Chromium, and for every run a throwaway HOME
whose workspace is the folder of generated view documents with a fresh quiren-web serving the page. Each run opens the document
in a fresh browser context by clicking its card in the tree, and reports the time to the first frame
that shows the view; page memory, the longest main-thread task and scrolling frame times come along
as extra figures (see view_probe.mjs for what each one means).
"""
import json
import os
import select
import shutil
import subprocess
import tempfile
import time

import measure

PROBE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "view_probe.mjs")


def locate(root, build):
    """Returns (quiren_web, reason_unavailable)."""
    webs = [p for p in (os.path.join(build, "quiren-web"), os.path.join(build, "src", "shell", "quiren-web"))
            if os.access(p, os.X_OK)]
    if not webs:
        return None, "quiren-web is not built (cmake --build --preset release --target quiren-web)"
    if not os.path.isdir(os.path.join(root, "ui", "node_modules", "playwright-core")):
        return None, "playwright-core missing (cd ui && npm ci)"
    if not shutil.which(os.environ.get("CHROMIUM", "/usr/bin/chromium")):
        return None, "Chromium missing (/usr/bin/chromium)"
    if not shutil.which("node"):
        return None, "node missing"
    return webs[0], ""


def _read_line(stream, until, what):
    """One line from a pipe, or Failed once `until` (a perf_counter time) has passed."""
    buf = b""
    while not buf.endswith(b"\n"):
        left = until - time.perf_counter()
        if left <= 0 or not select.select([stream], [], [], left)[0]:
            raise measure.Failed(f"no answer from {what}")
        chunk = os.read(stream.fileno(), 1)
        if not chunk:
            raise measure.Failed(f"{what} exited")
        buf += chunk
    return buf.decode("utf-8", "replace")


def start_web(ctx, web, folder, prefix):
    """quiren-web in a throwaway HOME whose onboarded configuration has `folder` as its only
    workspace folder; returns (server process, HOME, page URL)."""
    home = tempfile.mkdtemp(prefix=prefix)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
               GSETTINGS_BACKEND="memory")
    config = json.loads(subprocess.run([ctx.quiren_cmd, "get_settings"], env=env, capture_output=True, text=True,
                                       check=True).stdout)
    config["onboarded"] = True
    config["directories"] = [{"path": folder, "enabled_formats": None}]
    subprocess.run([ctx.quiren_cmd, "update_settings", json.dumps({"newConfig": config})], env=env, check=True,
                   capture_output=True)
    server = subprocess.Popen([web], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, start_new_session=True)
    until = time.perf_counter() + 30
    while True:
        line = _read_line(server.stdout, until, "quiren-web")
        if "serving at " in line:
            return server, home, line.split("serving at ", 1)[1].split()[0]


def _peak_rss(pid):
    """The peak resident memory of a running process in bytes (VmHWM), or None."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
    except (OSError, ValueError, IndexError):
        pass
    return None


class Session:
    """quiren-web and the Chromium probe for one document; started on the first run."""

    def __init__(self, ctx, web, folder, path, ready):
        self.ctx, self.web, self.folder, self.path, self.ready = ctx, web, folder, path, ready
        self.server = self.probe = self.home = None
        self.timeout = 300.0

    def _start_server(self):
        # A fresh HOME for every run: the server remembers the last document it showed and
        # reopens it on the next page load, so a second run would find its document already open.
        self._stop_server()
        self.server, self.home, url = start_web(self.ctx, self.web, self.folder, "quiren-bench-web-")
        return url

    def _stop_server(self):
        if self.server is not None and self.server.poll() is None:
            try:
                os.killpg(self.server.pid, 15)
            except ProcessLookupError:
                pass
            self.server.wait()
        self.server = None
        if self.home:
            shutil.rmtree(self.home, ignore_errors=True)
            self.home = None

    def _forget_view_state(self):
        # Scrolling through a document stores its reading position beside it; every run must
        # open the document the same way, at its top.
        shutil.rmtree(os.path.join(self.folder, ".quiren"), ignore_errors=True)

    def run(self):
        url = self._start_server()
        if self.probe is None:
            self.probe = subprocess.Popen(["node", PROBE], env=dict(os.environ), stdin=subprocess.PIPE,
                                          stdout=subprocess.PIPE, start_new_session=True)
        self._forget_view_state()
        self.probe.stdin.write((json.dumps({"url": url, "path": self.path, "ready": self.ready}) + "\n").encode())
        self.probe.stdin.flush()
        answer = json.loads(_read_line(self.probe.stdout, time.perf_counter() + self.timeout, "the Chromium probe"))
        if "error" in answer:
            raise measure.Failed(answer["error"][:120])
        if answer.get("page_errors"):
            raise measure.Failed("page error: " + answer["page_errors"][0][:100])
        rss = _peak_rss(self.server.pid)
        extra = {k: answer[k] for k in ("longest_task_ms", "settled_ms", "complete_ms", "scroll_worst_frame_ms",
                                        "scroll_mean_frame_ms", "scroll_longest_task_ms", "js_heap_bytes",
                                        "dom_nodes", "page_elements")}
        return answer["first_paint_ms"] / 1000, rss, None, extra

    def close(self):
        if self.probe is not None:
            try:
                self.probe.stdin.close()
                self.probe.wait(timeout=20)
            except (OSError, subprocess.TimeoutExpired):
                pass
            if self.probe.poll() is None:
                try:
                    os.killpg(self.probe.pid, 15)
                except ProcessLookupError:
                    pass
                self.probe.wait()
        self._stop_server()
        measure.reap_orphans()
        self._forget_view_state()
