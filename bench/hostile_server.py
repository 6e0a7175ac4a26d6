#!/usr/bin/env python3
"""A hostile HTTP server on 127.0.0.1 for measurements: answers every request with the
start of a response and then never stops sending lines.

Usage: hostile_server.py trailers|headers
  trailers: a 5-byte chunk, the last chunk, then trailer lines for ever
  headers:  a status line, then header lines for ever
Prints "PORT n" once listening.
"""
import socket
import sys
import threading

mode = sys.argv[1]
start = {
    "trailers": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-T\r\n\r\n5\r\nhello\r\n0\r\n",
    "headers": b"HTTP/1.1 200 OK\r\n",
}[mode]
line = b"X-T: " + b"x" * 58 + b"\r\n"


def serve(conn):
    with conn:
        conn.settimeout(5)
        try:
            conn.recv(65536)
            conn.sendall(start)
            block = line * 256
            while True:
                conn.sendall(block)
        except OSError:
            pass


listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(16)
print("PORT %d" % listener.getsockname()[1], flush=True)
while True:
    conn, _ = listener.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
