"""A blog with a feed, its WebSub hub and an IndexNow endpoint, on 127.0.0.1, for the
tests and the demo: every place a blog is announced to besides its ping servers.

Usage: announce_peer.py [--hub MODE] [--indexnow STATUS[,STATUS...]] [--retry-after VALUE]
                        [--key KEY] [--key-file good|missing|wrong] [--title TITLE]
                        [--hold page|feed|hub|keyfile|indexnow] [--pages ok|missing]
  --hub MODE        ok (204) | redirect (302 to /new-hub) | broken (500 "hub broke")
  --indexnow        the statuses the endpoint answers, one per submission, the last kept
  --retry-after     a Retry-After header on a 429 (seconds or an HTTP date)
  --key-file        the key file at /KEY.txt: the key, missing (404), or another key
  --hold            that exchange is read and left unanswered until /control/release
  --pages           whether the items' pages answer (200, with Open Graph tags) or 404
Serves:
  GET  /blog/            the site page, naming /blog/feed.xml
  GET  /blog/feed.xml    an RSS 2.0 feed naming the hub and itself; items under /blog/,
                         one under /other/ and one dated in the future
  GET  /blog/*.html      an item's page: og:title "Post NAME", og:description, og:image
  GET  /img/card.png     the pages' image (a 1x1 PNG)
  GET  /KEY.txt          the IndexNow key file
  POST /hub, /new-hub    the hub
  POST /indexnow         the endpoint
  POST /control/item     adds an item at the top of the feed (form fields path, date)
  POST /control/pages    the items' pages answer from now on: body "ok" or "missing"
  POST /control/release  the exchanges held (--hold) are answered, now and from now on
The feed carries an ETag and a Last-Modified that change with its items, and answers a
GET that names the current ETag with 304.
Prints "PORT n", then "CALL<TAB>what<TAB>body" for every hub publish, key file fetch and
IndexNow submission, "CALL<TAB>feed<TAB>STATUS<TAB>If-None-Match<TAB>If-Modified-Since"
for every read of the feed, "CALL<TAB>page<TAB>STATUS<TAB>PATH" for every item page and
"CALL<TAB>held<TAB>WHAT" for every exchange it holds.
"""
import argparse
import http.server
import sys
import threading
import urllib.parse

parser = argparse.ArgumentParser()
parser.add_argument("--hub", default="ok")
parser.add_argument("--indexnow", default="200")
parser.add_argument("--retry-after", default=None)
parser.add_argument("--key", default="corvalle-test-key")
parser.add_argument("--key-file", default="good")
parser.add_argument("--title", default="Peer blog")
parser.add_argument("--hold", default=None, choices=["page", "feed", "hub", "keyfile", "indexnow"])
parser.add_argument("--pages", default="ok", choices=["ok", "missing"])
args = parser.parse_args()
pages = [args.pages]
# A 1x1 PNG.
PNG = (b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\rIDATx\x9c"
       b"c\xf8\xcf\xc0\xf0\x1f\0\x05\0\x01\xff\x89\x99=\x1d\0\0\0\0IEND\xaeB`\x82")
statuses = [int(s) for s in args.indexnow.split(",")]
lock = threading.Lock()
report_lock = threading.Lock()
port = 0
added = []  # (path, date) of items added by /control/item, newest first
version = 1


def report(line):
    """Writes one whole line: the server's threads never interleave their records."""
    with report_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


released = threading.Event()


def hold(what):
    """Leaves the exchange `what` unanswered (--hold) until POST /control/release, or for as
    long as the peer runs."""
    if args.hold == what:
        report("CALL\theld\t%s" % what)
        released.wait()


def feed():
    base = "http://127.0.0.1:%d" % port
    extra = "".join("<item><title>Added</title><link>%s%s</link><guid>%s%s</guid><pubDate>%s</pubDate></item>\n"
                    % (base, path, base, path, date) for path, date in added)
    return ("""<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:atom="http://www.w3.org/2005/Atom">
<channel><title>%s</title><link>%s/blog/</link>
<atom:link rel="hub" href="%s/hub"/>
<atom:link rel="self" href="%s/blog/feed.xml"/>
""" % (args.title, base, base, base) + extra + """<item><title>Second</title><link>%s/blog/2026/12/second.html</link><guid>%s/blog/2026/12/second.html</guid>
<pubDate>Sat, 12 Dec 2026 09:00:00 +0900</pubDate></item>
<item><title>First</title><link>%s/blog/2026/12/first.html</link><guid>%s/blog/2026/12/first.html</guid>
<pubDate>Thu, 10 Dec 2026 20:00:00 GMT</pubDate></item>
<item><title>Elsewhere</title><link>%s/other/page.html</link><pubDate>Wed, 09 Dec 2026 20:00:00 GMT</pubDate></item>
<item><title>Scheduled</title><link>%s/blog/2099/01/later.html</link><pubDate>Thu, 01 Jan 2099 00:00:00 GMT</pubDate></item>
</channel></rss>
""" % ((base,) * 6)).encode()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def reply(self, status, body=b"", kind="text/plain", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path == "/blog/":
            hold("page")
            page = ('<!DOCTYPE html><html><head><title>%s</title>'
                    '<link rel="alternate" type="application/rss+xml" href="feed.xml"></head>'
                    '<body>a blog</body></html>' % args.title)
            return self.reply(200, page.encode(), "text/html; charset=utf-8")
        if self.path == "/blog/feed.xml":
            hold("feed")
            with lock:
                etag, modified = '"v%d"' % version, "Sat, 12 Dec 2026 %02d:00:00 GMT" % (version % 24)
            sent = self.headers.get("If-None-Match", ""), self.headers.get("If-Modified-Since", "")
            status = 304 if sent[0] == etag else 200
            report("CALL\tfeed\t%d\t%s\t%s" % ((status,) + sent))
            validators = [("ETag", etag), ("Last-Modified", modified)]
            if status == 304:
                return self.reply(304, b"", headers=validators)
            return self.reply(200, feed(), "application/rss+xml", validators)
        if self.path.startswith("/blog/") and self.path.endswith(".html"):
            status = 200 if pages[0] == "ok" else 404
            report("CALL\tpage\t%d\t%s" % (status, self.path))
            if status != 200:
                return self.reply(404, b"not here")
            name = self.path.rsplit("/", 1)[1]
            page = ('<!DOCTYPE html><html><head><title>%s | %s</title>'
                    '<meta property="og:title" content="Post %s">'
                    '<meta property="og:description" content="What %s says">'
                    '<meta property="og:image" content="/img/card.png"></head><body>a post</body></html>'
                    % (name, args.title, name, name))
            return self.reply(200, page.encode(), "text/html; charset=utf-8")
        if self.path == "/img/card.png":
            return self.reply(200, PNG, "image/png")
        if self.path == "/%s.txt" % args.key or self.path == "/blog/%s.txt" % args.key:
            report("CALL\tkeyfile\t%s" % self.path)
            hold("keyfile")
            if args.key_file == "missing":
                return self.reply(404, b"not here")
            return self.reply(200, (args.key if args.key_file == "good" else "another-key-entirely").encode() + b"\n")
        self.reply(404, b"not here")

    def do_POST(self):
        global version
        body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode("utf-8", "replace")
        if self.path == "/control/item":
            fields = urllib.parse.parse_qs(body)
            with lock:
                added.insert(0, (fields["path"][0], fields["date"][0]))
                version += 1
            return self.reply(204)
        if self.path == "/control/release":
            released.set()
            return self.reply(204)
        if self.path == "/control/pages":
            pages[0] = body.strip()
            return self.reply(204)
        if self.path in ("/hub", "/new-hub"):
            report("CALL\thub\t%s" % body)
            hold("hub")
            if args.hub == "redirect":
                return self.reply(302, b"", headers=[("Location", "http://127.0.0.1:%d/new-hub" % port)])
            if args.hub == "broken":
                return self.reply(500, b"hub broke\n")
            return self.reply(204)
        if self.path == "/indexnow":
            report("CALL\tindexnow\t%s" % body)
            hold("indexnow")
            with lock:
                status = statuses.pop(0) if len(statuses) > 1 else statuses[0]
            headers = [("Retry-After", args.retry_after)] if status == 429 and args.retry_after else []
            return self.reply(status, b"", headers=headers)
        self.reply(404, b"not here")


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
port = server.server_address[1]
report("PORT %d" % port)
server.serve_forever()
