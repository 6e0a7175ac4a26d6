#!/usr/bin/env python3
"""Ping servers of mixed latency on 127.0.0.1 for measuring a fan-out run.

Starts ANSWERING servers that answer a weblogUpdates.ping with an XML-RPC success
after 50 to 400 ms (spread evenly), SILENT servers that accept and read but never
answer, and REFUSED ports that nothing listens on. Writes the URLs, one per line in
server-list form, to the file given, then serves until killed.

Usage: fanout_servers.py PING_TXT [ANSWERING SILENT REFUSED]
"""
import asyncio
import socket
import sys

BODY = (b'<?xml version="1.0"?><methodResponse><params><param><value><struct>'
        b'<member><name>flerror</name><value><boolean>0</boolean></value></member>'
        b'<member><name>message</name><value><string>Thanks</string></value></member>'
        b'</struct></value></param></params></methodResponse>')
ANSWER = (b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: "
          + str(len(BODY)).encode() + b"\r\nConnection: close\r\n\r\n" + BODY)


async def read_request(reader):
    head = await reader.readuntil(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            length = int(line.split(b":", 1)[1])
    await reader.readexactly(length)


def answering(delay):
    async def handle(reader, writer):
        try:
            await read_request(reader)
            await asyncio.sleep(delay)
            writer.write(ANSWER)
            await writer.drain()
        except (asyncio.IncompleteReadError, ConnectionError):
            pass
        writer.close()
    return handle


async def silent(reader, writer):
    try:
        while await reader.read(4096):
            pass
    except ConnectionError:
        pass
    writer.close()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


async def main():
    out = sys.argv[1]
    answering_n, silent_n, refused_n = (int(a) for a in (sys.argv[2:5] or (25, 3, 2)))
    urls = []
    servers = []
    for i in range(answering_n):
        delay = 0.05 + 0.35 * i / max(answering_n - 1, 1)
        server = await asyncio.start_server(answering(delay), "127.0.0.1", 0, backlog=64)
        servers.append(server)
        urls.append(server.sockets[0].getsockname()[1])
    for _ in range(silent_n):
        server = await asyncio.start_server(silent, "127.0.0.1", 0, backlog=64)
        servers.append(server)
        urls.append(server.sockets[0].getsockname()[1])
    urls += [free_port() for _ in range(refused_n)]
    with open(out, "w") as f:
        f.writelines(f"http://127.0.0.1:{port}/RPC2\n" for port in urls)
    await asyncio.Event().wait()


asyncio.run(main())
