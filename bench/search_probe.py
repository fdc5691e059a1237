"""How soon the first workspace-search results reach a page: quiren-web with the tree bench's
workspace as its only folder, asked over its HTTP bridge exactly as the page asks (the query, the
page's limit and an id), while a second connection listens on the event stream the way the page
does. The figure is the time from sending the request to the first "search_matches" event for
it; the reply's own time is kept beside it."""
import http.client
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time
import urllib.parse

import measure
import views


class Session:
    def __init__(self, ctx, web, folder, query, limit):
        self.ctx, self.web, self.folder, self.query, self.limit = ctx, web, folder, query, limit
        self.server = self.home = None
        self.port = self.token = None
        self.next_id = 1000
        self.firsts = {}  # request id -> perf_counter() of its first event
        self.seen = threading.Condition()
        self.listener = None

    def _start(self):
        self.home = tempfile.mkdtemp(prefix="quiren-bench-search-")
        env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                   XDG_DATA_HOME=os.path.join(self.home, "data"), XDG_CACHE_HOME=os.path.join(self.home, "cache"),
                   GSETTINGS_BACKEND="memory")
        cmd = self.ctx.quiren_cmd
        config = json.loads(subprocess.run([cmd, "get_settings"], env=env, capture_output=True, text=True,
                                           check=True).stdout)
        config["onboarded"] = True
        config["directories"] = [{"path": self.folder, "enabled_formats": None}]
        subprocess.run([cmd, "update_settings", json.dumps({"newConfig": config})], env=env, check=True,
                       capture_output=True)
        self.server = subprocess.Popen([self.web], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL, start_new_session=True)
        until = time.perf_counter() + 30
        url = None
        while url is None:
            line = views._read_line(self.server.stdout, until, "quiren-web")
            if "serving at " in line:
                url = urllib.parse.urlsplit(line.split("serving at ", 1)[1].split()[0])
        self.port = url.port
        self.token = urllib.parse.parse_qs(url.query)["token"][0]
        self.listener = threading.Thread(target=self._listen, daemon=True)
        self.listener.start()

    def _listen(self):
        conn = http.client.HTTPConnection("127.0.0.1", self.port)
        conn.request("GET", "/api/events", headers={"X-Quiren-Token": self.token})
        stream = conn.getresponse()
        event = None
        while True:
            line = stream.readline()
            if not line:
                return
            line = line.decode("utf-8", "replace").rstrip("\r\n")
            if line.startswith("event: "):
                event = line[len("event: "):]
            elif line.startswith("data: ") and event == "search_matches":
                at = time.perf_counter()
                request = json.loads(line[len("data: "):]).get("id")
                with self.seen:
                    self.firsts.setdefault(request, at)
                    self.seen.notify_all()

    def run(self):
        if self.server is None:
            self._start()
        self.next_id += 1
        request = self.next_id
        body = json.dumps({"query": self.query, "limit": self.limit, "id": request})
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=120)
        start = time.perf_counter()
        conn.request("POST", "/api/invoke/search_workspace", body=body,
                     headers={"X-Quiren-Token": self.token, "Content-Type": "application/json"})
        reply = json.loads(conn.getresponse().read())
        replied = time.perf_counter()
        conn.close()
        if not reply.get("ok"):
            raise measure.Failed(str(reply.get("error"))[:120])
        if not reply["value"]["matches"]:
            raise measure.Failed("the search found nothing")
        with self.seen:
            # The reply can overtake the event stream: wait a little for the event itself.
            self.seen.wait_for(lambda: request in self.firsts, timeout=10)
            first = self.firsts.get(request)
        if first is None:
            raise measure.Failed("no search_matches event arrived")
        return first - start, None, None, {"reply_ms": (replied - start) * 1000}

    def close(self):
        if self.server is not None:
            measure._kill_group(self.server)
            self.server.wait()
        if self.home:
            shutil.rmtree(self.home, ignore_errors=True)
