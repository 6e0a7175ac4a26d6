#!/usr/bin/env python3
"""Everything a run announces to, on 127.0.0.1, with set latencies, for measurements.

Usage: announce_peers.py FOLDER BLOGS [--classic N]

Starts, each on a port of its own:
  - 10 XML-RPC ping servers answering after 50, 85, ... 365 ms; the last N (--classic,
    default 2) refuse weblogUpdates.extendedPing with a fault, as servers that know only
    the classic ping do, and take weblogUpdates.ping;
  - a blog host serving BLOGS blogs: /blogI/ (a page naming its feed), /blogI/feed.xml
    (an RSS feed of 5 items naming the hub, with an ETag; 304 for a GET that names it),
    answering after 50 to 400 ms (spread over the blogs), and /KEY.txt;
  - a WebSub hub answering 204 after 120 ms, and an IndexNow endpoint answering 200
    after 150 ms.
Writes FOLDER/ping.txt and FOLDER/peers.json (ports, and each blog's feed latency), then
serves until killed.
"""
import asyncio
import json
import os
import sys

folder, blogs = sys.argv[1], int(sys.argv[2])
classic = int(sys.argv[sys.argv.index("--classic") + 1]) if "--classic" in sys.argv else 2
SERVER_DELAYS = [0.05 + 0.035 * i for i in range(10)]
HUB_DELAY, INDEXNOW_DELAY = 0.12, 0.15
KEY = "corvalle-bench-key"

OK = (b'<?xml version="1.0"?><methodResponse><params><param><value><struct>'
      b'<member><name>flerror</name><value><boolean>0</boolean></value></member>'
      b'<member><name>message</name><value><string>Thanks</string></value></member>'
      b'</struct></value></param></params></methodResponse>')
FAULT = (b'<?xml version="1.0"?><methodResponse><fault><value><struct><member><name>faultCode</name>'
         b'<value><int>-32601</int></value></member><member><name>faultString</name>'
         b'<value><string>no such method</string></value></member></struct></value></fault></methodResponse>')


def response(status, body=b"", headers=()):
    head = "HTTP/1.1 %s\r\nContent-Length: %d\r\nConnection: close\r\n" % (status, len(body))
    head += "".join("%s: %s\r\n" % h for h in headers)
    return head.encode() + b"\r\n" + body


async def read_request(reader):
    head = await reader.readuntil(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    headers = {}
    for line in lines[1:]:
        if ":" in line:
            name, value = line.split(":", 1)
            headers[name.strip().lower()] = value.strip()
    body = await reader.readexactly(int(headers.get("content-length", "0")))
    return lines[0].split(" ")[1], headers, body


def serve(handler):
    async def handle(reader, writer):
        try:
            path, headers, body = await read_request(reader)
            writer.write(await handler(path, headers, body))
            await writer.drain()
        except (asyncio.IncompleteReadError, ConnectionError):
            pass
        writer.close()
    return handle


def xmlrpc(delay, knows_extended):
    async def handler(path, headers, body):
        await asyncio.sleep(delay)
        refused = not knows_extended and b"weblogUpdates.extendedPing" in body
        return response("200 OK", FAULT if refused else OK, [("Content-Type", "text/xml")])
    return handler


async def main():
    servers = []
    loop_ports = {}

    async def start(handler):
        server = await asyncio.start_server(serve(handler), "127.0.0.1", 0, backlog=1024)
        servers.append(server)
        return server.sockets[0].getsockname()[1]

    ping_ports = [await start(xmlrpc(d, i < 10 - classic)) for i, d in enumerate(SERVER_DELAYS)]
    hub_port = await start(lambda p, h, b: asyncio.sleep(HUB_DELAY, response("204 No Content")))
    endpoint_port = await start(lambda p, h, b: asyncio.sleep(INDEXNOW_DELAY, response("200 OK")))
    feed_delays = [0.05 + 0.35 * i / max(blogs - 1, 1) for i in range(blogs)]
    base = {}

    async def blog(path, headers, body):
        if path == "/%s.txt" % KEY:
            return response("200 OK", KEY.encode(), [("Content-Type", "text/plain")])
        name, _, rest = path.strip("/").partition("/")
        index = int(name[4:])
        host = base["host"]
        if rest == "":
            page = '<html><head><link rel="alternate" type="application/rss+xml" href="feed.xml"></head></html>'
            return response("200 OK", page.encode(), [("Content-Type", "text/html")])
        await asyncio.sleep(feed_delays[index])
        etag = '"b%d-v1"' % index
        if headers.get("if-none-match") == etag:
            return response("304 Not Modified", b"", [("ETag", etag)])
        items = "".join(
            "<item><title>%d</title><link>%s/blog%d/%d.html</link><guid>%s/blog%d/%d.html</guid>"
            "<pubDate>Sat, %02d Dec 2026 09:00:00 GMT</pubDate></item>" % (i, host, index, i, host, index, i, 10 - i)
            for i in range(5))
        feed = ('<?xml version="1.0"?><rss version="2.0" xmlns:atom="http://www.w3.org/2005/Atom"><channel>'
                '<title>Blog %d</title><link>%s/blog%d/</link><atom:link rel="hub" href="http://127.0.0.1:%d/"/>'
                '%s</channel></rss>' % (index, host, index, hub_port, items))
        return response("200 OK", feed.encode(), [("Content-Type", "application/rss+xml"), ("ETag", etag)])

    blog_port = await start(blog)
    base["host"] = "http://127.0.0.1:%d" % blog_port
    with open(os.path.join(folder, "ping.txt"), "w") as f:
        f.writelines("http://127.0.0.1:%d/RPC2\r\n" % p for p in ping_ports)
    with open(os.path.join(folder, "peers.json"), "w") as f:
        json.dump({"blog_host": base["host"], "key": KEY, "endpoint": "http://127.0.0.1:%d/" % endpoint_port,
                   "hub": "http://127.0.0.1:%d/" % hub_port,
                   "server_delays": SERVER_DELAYS, "classic": classic, "hub_delay": HUB_DELAY,
                   "indexnow_delay": INDEXNOW_DELAY, "feed_delays": feed_delays}, f)
    await asyncio.Event().wait()


asyncio.run(main())
