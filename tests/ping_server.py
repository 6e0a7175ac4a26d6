"""A real XML-RPC ping server for the tests: Python's own xmlrpc.server.

Usage: ping_server.py MODE [ping-only] [hold-ping | hold-extendedPing]
  MODE: ok | fault | flerror        how weblogUpdates.ping (and extendedPing) answer
  ping-only: weblogUpdates.extendedPing is not known (the server answers with a fault)
  hold-ping, hold-extendedPing: that method's calls are never answered (the server,
    which answers one call at a time, answers nothing after one)
Prints "PORT n" once listening, then one line per call:
  "CALL<TAB>title<TAB>url" for weblogUpdates.ping,
  "CALL<TAB>extendedPing<TAB>name<TAB>url<TAB>check<TAB>feed" for weblogUpdates.extendedPing,
  "CALL<TAB>held<TAB>method" when a call is held.
"""
import sys
import threading
import xmlrpc.server
from xmlrpc.client import Fault

mode = sys.argv[1] if len(sys.argv) > 1 else "ok"
ping_only = "ping-only" in sys.argv[2:]
held = {word[len("hold-"):] for word in sys.argv[2:] if word.startswith("hold-")}


report_lock = threading.Lock()


def report(line):
    """Writes one whole line, so records never interleave should the server use threads."""
    with report_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def hold(method):
    if method in held:
        report("CALL\theld\t%s" % method)
        threading.Event().wait()


def answer():
    if mode == "fault":
        raise Fault(32, "Ping refused")
    if mode == "flerror":
        return {"flerror": True, "message": "Blog not found"}
    return {"flerror": False, "message": "Thanks for the ping."}


def ping(title, url):
    report("CALL\t%s\t%s" % (title, url))
    hold("ping")
    return answer()


def extended_ping(name, url, check, feed):
    report("CALL\textendedPing\t%s\t%s\t%s\t%s" % (name, url, check, feed))
    hold("extendedPing")
    return answer()


server = xmlrpc.server.SimpleXMLRPCServer(("127.0.0.1", 0), logRequests=False, allow_none=True)
server.register_function(ping, "weblogUpdates.ping")
if not ping_only:
    server.register_function(extended_ping, "weblogUpdates.extendedPing")
report("PORT %d" % server.server_address[1])
server.serve_forever()
