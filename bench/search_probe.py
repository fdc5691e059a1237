"""How soon the first workspace-search results reach a page: quiren-web with the tree bench's
workspace as its only folder, asked over its HTTP bridge exactly as the page asks (the query, the
page's limit and an id), while a second connection listens on the event stream the way the page
does. The figure is the time from sending the request to the first "search_matches" event for
it; the reply's own time is kept beside it."""
import http.client
import json
import shutil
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
        self.server, self.home, page = views.start_web(self.ctx, self.web, self.folder, "quiren-bench-search-")
        url = urllib.parse.urlsplit(page)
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
