#!/usr/bin/env python3
"""A blog host on 127.0.0.1 that answers at once, for measuring a first run's CPU.

Usage: first_run_peer.py PORT_FILE

Serves any number of blogs: /blogI/ is a page whose <link rel="alternate"> names
/blogI/feed.xml, an RSS feed of one item dated an hour before the server started. Every
answer is sent as soon as the request is read, on a connection of its own. Writes its
port to PORT_FILE once it listens, then serves until killed.
"""
import asyncio
import email.utils
import os
import sys
import time

PAGE = (b'<!DOCTYPE html><html><head><title>Blog</title>'
        b'<link rel="alternate" type="application/rss+xml" title="RSS" href="feed.xml"></head>'
        b'<body><p>A blog.</p></body></html>')
DATE = email.utils.formatdate(time.time() - 3600, usegmt=True)


def response(status, body, content_type):
    return (b"HTTP/1.1 %s\r\nContent-Type: %s\r\nContent-Length: %d\r\nConnection: close\r\n\r\n"
            % (status, content_type, len(body))) + body


def answer(path, host):
    name, _, rest = path.strip("/").partition("/")
    if not name.startswith("blog") or not name[4:].isdigit():
        return response(b"404 Not Found", b"", b"text/plain")
    if rest == "":
        return response(b"200 OK", PAGE, b"text/html; charset=utf-8")
    if rest == "feed.xml":
        link = "%s/%s/" % (host, name)
        feed = ('<?xml version="1.0" encoding="UTF-8"?><rss version="2.0"><channel><title>%s</title>'
                '<link>%s</link><item><title>First</title><link>%s1.html</link><guid>%s1.html</guid>'
                '<pubDate>%s</pubDate></item></channel></rss>' % (name, link, link, link, DATE))
        return response(b"200 OK", feed.encode(), b"application/rss+xml")
    return response(b"404 Not Found", b"", b"text/plain")


async def main():
    base = {}

    async def handle(reader, writer):
        try:
            head = await reader.readuntil(b"\r\n\r\n")
            path = head.split(b" ", 2)[1].decode("latin-1")
            writer.write(answer(path, base["host"]))
            await writer.drain()
        except (asyncio.IncompleteReadError, asyncio.LimitOverrunError, ConnectionError, IndexError):
            pass
        writer.close()

    server = await asyncio.start_server(handle, "127.0.0.1", 0, backlog=1024)
    port = server.sockets[0].getsockname()[1]
    base["host"] = "http://127.0.0.1:%d" % port
    with open(sys.argv[1] + ".part", "w") as f:
        f.write("%d\n" % port)
    os.replace(sys.argv[1] + ".part", sys.argv[1])
    await asyncio.Event().wait()


asyncio.run(main())
