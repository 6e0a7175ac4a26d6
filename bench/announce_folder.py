#!/usr/bin/env python3
"""Writes a working folder for measuring announcements against bench/announce_peers.py.

Usage: announce_folder.py FOLDER BLOGS fresh|known
  fresh  every blog has its feed (set) and an IndexNow key, and nothing announced yet
  known  every blog has its feed and every entry of it taken by every target already,
         the stored ETag the feed answers 304 to: a --changed run finds no news
Reads FOLDER/peers.json and FOLDER/ping.txt, writes FOLDER/rssdata.dat and
FOLDER/announce.json.
"""
import json
import sys

folder, n, kind = sys.argv[1], int(sys.argv[2]), sys.argv[3]
peers = json.load(open(folder + "/peers.json"))
host = peers["blog_host"]
servers = [line.strip() for line in open(folder + "/ping.txt") if line.strip()]
with open(folder + "/rssdata.dat", "wb") as f:
    for i in range(n):
        f.write(("%s/blog%d/" % (host, i)).encode().ljust(1024, b"\0") + ("Blog %d" % i).encode().ljust(1024, b"\0")
                + b"\0" * 64)
blogs = {}
for i in range(n):
    entry = {"feed": "%s/blog%d/feed.xml" % (host, i), "feed_source": "set", "hubs": [peers["hub"]]}
    if kind == "fresh":
        entry["indexnow_key"] = peers["key"]
        entry["indexnow_key_location"] = "%s/%s.txt" % (host, peers["key"])
    else:
        targets = ["xmlrpc " + s for s in servers] + ["websub " + peers["hub"]]
        taken = {t: "2026-12-12T10:00:00Z" for t in targets}
        entry["state"] = {
            "feed": {"url": entry["feed"], "etag": '"b%d-v1"' % i},
            "items": [{"id": "%s/blog%d/%d.html" % (host, i, k), "link": "%s/blog%d/%d.html" % (host, i, k),
                       "date": "2026-12-%02dT09:00:00Z" % (10 - k), "taken": taken} for k in range(5)],
            "targets": {t: {"last_ok": "2026-12-12T10:00:00Z"} for t in targets}}
    blogs["%s/blog%d/" % (host, i)] = entry
settings = {"indexnow.endpoint": peers["endpoint"]} if kind == "fresh" else {}
json.dump({"settings": settings, "blogs": blogs}, open(folder + "/announce.json", "w"), indent=2)
