"""A real XML-RPC ping server for the tests: Python's own xmlrpc.server.

Usage: ping_server.py MODE   (MODE: ok | fault | flerror)
Prints "PORT n" once listening, then one line per call: "CALL<TAB>title<TAB>url".
"""
import sys
import xmlrpc.server
from xmlrpc.client import Fault

mode = sys.argv[1] if len(sys.argv) > 1 else "ok"


def ping(title, url):
    print("CALL\t%s\t%s" % (title, url), flush=True)
    if mode == "fault":
        raise Fault(32, "Ping refused")
    if mode == "flerror":
        return {"flerror": True, "message": "Blog not found"}
    return {"flerror": False, "message": "Thanks for the ping."}


server = xmlrpc.server.SimpleXMLRPCServer(("127.0.0.1", 0), logRequests=False, allow_none=True)
server.register_function(ping, "weblogUpdates.ping")
print("PORT %d" % server.server_address[1], flush=True)
server.serve_forever()
