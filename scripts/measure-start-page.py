#!/usr/bin/env python3
"""Times the window from its start to its start page loaded, against the floor
(bench/webview_floor.c: a bare GTK window with one WebKitGTK view), taking turns on
one private X display (run it under xvfb-run). The start page is the shipped one,
served over loopback with one line added: when the page has loaded, it asks the
server for /loaded, and the server notes the time. Three seconds after that, the
proportional set size of each process tree is read.

The window works in a scratch folder with two blogs and a server list that names a
port nobody listens on.

Usage: xvfb-run -a scripts/measure-start-page.py BUILD_DIR [RUNS [OTHER_WINDOW]]
With OTHER_WINDOW (another build of the program, say the one before a change), that
program takes the floor's place.
"""
import http.server
import tempfile
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BEACON = b"<script>addEventListener('load', () => fetch('/loaded'));</script>\n"


class Beacon:
    def __init__(self):
        self.loaded = threading.Event()
        self.at = 0


def serve(page: bytes, beacon: Beacon):
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            if self.path == "/loaded":
                beacon.at = time.monotonic_ns()
                beacon.loaded.set()
                body = b""
            else:
                body = page
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def tree_pss_kb(pid: int) -> int:
    pids, i = [pid], 0
    while i < len(pids):
        try:
            children = Path(f"/proc/{pids[i]}/task/{pids[i]}/children").read_text().split()
        except OSError:
            children = []
        pids += [int(c) for c in children]
        i += 1
    total = 0
    for p in pids:
        try:
            for line in Path(f"/proc/{p}/smaps_rollup").read_text().splitlines():
                if line.startswith("Pss:"):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total


def measure(command, cwd, beacon: Beacon):
    beacon.loaded.clear()
    start = time.monotonic_ns()
    process = subprocess.Popen(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not beacon.loaded.wait(30):
            return None
        loaded_ms = (beacon.at - start) / 1e6
        time.sleep(3)
        return loaded_ms, tree_pss_kb(process.pid) / 1024
    finally:
        process.kill()
        process.wait()


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = Path(sys.argv[1]).resolve()
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 11
    page = (ROOT / "resources/start_page.html").read_bytes().replace(b"</body>", BEACON + b"</body>")
    beacon = Beacon()
    server = serve(page, beacon)
    url = f"http://127.0.0.1:{server.server_address[1]}/start_page.html"
    results = {"corvalle": [], "floor": []}
    pairs = []  # corvalle / floor, run by run
    with tempfile.TemporaryDirectory() as folder:
        cli = [str(build / "cli/corvalle-cli"), "-C", folder]
        quiet = {"check": True, "stdout": subprocess.DEVNULL, "cwd": folder}
        subprocess.run(cli + ["toolinfo", "create", "--title", "Corvalle", "--start-page", url], **quiet)
        Path(folder, "ping.txt").write_bytes(b"http://127.0.0.1:9/RPC2\r\n")
        with open(Path(folder, "rssdata.dat"), "wb") as blogs:  # two records, as the window keeps them
            for site, title in (("http://example.com/blog/", "サンプルの日記"), ("http://example.org/news/", "Example News")):
                blogs.write(site.encode().ljust(1024, b"\0") + title.encode("cp932").ljust(1024, b"\0") + b"\0" * 64)
        programs = {"corvalle": [str(build / "app/corvalle"), folder], "floor": [str(build / "bench/webview_floor"), url]}
        if len(sys.argv) > 3:
            programs["floor"] = [str(Path(sys.argv[3]).resolve()), folder]
        try:
            for run in range(runs):
                order = ["corvalle", "floor"] if run % 2 == 0 else ["floor", "corvalle"]
                this_run = {}
                for name in order:
                    got = measure(programs[name], folder, beacon)
                    if got is None:
                        print(f"{name}: the page did not load within 30 s", file=sys.stderr)
                        continue
                    results[name].append(got)
                    this_run[name] = got[0]
                    print(f"{name} loaded_ms={got[0]:.0f} pss_tree_mb={got[1]:.0f}", flush=True)
                if len(this_run) == 2:
                    pairs.append(this_run["corvalle"] / this_run["floor"])
        finally:
            server.shutdown()
    med = {n: (statistics.median(r[0] for r in v), statistics.median(r[1] for r in v))
           for n, v in results.items() if v}
    if len(med) == 2:
        c, f = med["corvalle"], med["floor"]
        print(f"median start to page loaded: corvalle {c[0]:.0f} ms, floor {f[0]:.0f} ms, ratio {c[0] / f[0]:.2f}x")
        print(f"median of the runs' ratios: {statistics.median(pairs):.2f}x")
        print(f"median PSS of the tree: corvalle {c[1]:.0f} MB, floor {f[1]:.0f} MB, ratio {c[1] / f[1]:.2f}x")


if __name__ == "__main__":
    main()
