"""A Mastodon instance's API as docs.joinmastodon.org describes it, as far as posting needs
it, on 127.0.0.1 for the tests.

Usage: mastodon_peer.py [--token TOKEN] [--max-characters N] [--url-weight N] [--rate-limit-after N]
                        [--fail-first N]
Serves:
  GET  /api/v1/instance, /api/v2/instance   the instance (v2: configuration.statuses.max_characters
                                            and characters_reserved_per_url)
  GET  /api/v1/accounts/verify_credentials  the token's account, or 401
  POST /api/v1/statuses                     a new status from form or JSON fields status, visibility,
                                            language; 401 without the token; 422 over the limit (every
                                            http(s) URL counting as the URL weight); the same status
                                            again for an Idempotency-Key already used; 429 with
                                            X-RateLimit-Reset once --rate-limit-after statuses are made;
                                            503 to the first --fail-first posts
  POST /api/v1/apps                         registers an app from client_name, redirect_uris and scopes
                                            (422 without them): its client_id and client_secret
  GET  /oauth/authorize                     the page a user approves the app on, approved at once: for
                                            the out-of-band redirect it shows the code; 400 for an unknown
                                            client, another redirect or a scope the app did not register
  POST /oauth/token                         grant_type=authorization_code: the token (--token) for a code
                                            the page gave, once; 401 invalid_client, 400 invalid_grant
Prints "PORT n", then "CALL<TAB>status<TAB>CODE<TAB>IDEMPOTENCY-KEY<TAB>TEXT" for every status post,
"CALL<TAB>apps<TAB>CODE<TAB>CLIENT_NAME<TAB>SCOPES" and "CALL<TAB>token<TAB>CODE<TAB>CLIENT_ID".
"""
import argparse
import datetime
import http.server
import json
import re
import sys
import threading
import urllib.parse

parser = argparse.ArgumentParser()
parser.add_argument("--token", default="test-token")
parser.add_argument("--max-characters", type=int, default=500)
parser.add_argument("--url-weight", type=int, default=23)
parser.add_argument("--rate-limit-after", type=int, default=-1)
parser.add_argument("--fail-first", type=int, default=0)
args = parser.parse_args()
failures_left = [args.fail_first]

lock = threading.Lock()
statuses = []
by_key = {}
apps = {}   # client_id: {"secret", "redirect_uris", "scopes"}
codes = {}  # authorization code: (client_id, scope), until it is used
OOB = "urn:ietf:wg:oauth:2.0:oob"
URL = re.compile(r"https?://\S+")


def counted(text):
    # Code points, URLs at their weight: enough for the texts the tests send.
    return len(URL.sub("", text)) + len(URL.findall(text)) * args.url_weight


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def answer(self, code, body, headers=()):
        data = json.dumps(body).encode()
        self.send_response(code)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def authorised(self):
        if self.headers.get("Authorization") == "Bearer " + args.token:
            return True
        self.answer(401, {"error": "The access token is invalid"})
        return False

    def instance(self, v2):
        base = {"uri": "127.0.0.1", "title": "Test instance", "version": "4.2.0", "description": "",
                "languages": ["ja"], "registrations": False, "urls": {}, "stats": {}, "contact_account": None,
                "rules": []}
        statuses = {"max_characters": args.max_characters, "max_media_attachments": 4,
                    "characters_reserved_per_url": args.url_weight}
        if v2:
            base["domain"] = "127.0.0.1"
        base["configuration"] = {"statuses": statuses}
        return base

    def account(self):
        return {"id": "1", "username": "alice", "acct": "alice", "display_name": "Alice",
                "url": "http://127.0.0.1/@alice", "created_at": "2026-01-01T00:00:00.000Z"}

    def fields(self, raw):
        if (self.headers.get("Content-Type") or "").startswith("application/json"):
            return json.loads(raw or b"{}")
        return {k: v[0] for k, v in urllib.parse.parse_qs(raw.decode()).items()}

    def register_app(self, fields):
        name, redirect, scopes = (fields.get(k, "") for k in ("client_name", "redirect_uris", "scopes"))
        with lock:
            if not name or not redirect:
                code, body = 422, {"error": "Validation failed: Application name can't be blank, Redirect URI can't be blank"}
            else:
                n = len(apps) + 1
                client_id, secret = "client-%d" % n, "secret-%d" % n
                apps[client_id] = {"secret": secret, "redirect_uris": redirect.split(), "scopes": (scopes or "read").split()}
                code, body = 200, {"id": str(n), "name": name, "website": fields.get("website"), "scopes": apps[client_id]["scopes"],
                                   "redirect_uri": redirect, "redirect_uris": redirect.split(), "client_id": client_id,
                                   "client_secret": secret, "vapid_key": ""}
            print("CALL\tapps\t%d\t%s\t%s" % (code, name, scopes), flush=True)
        self.answer(code, body)

    def authorize(self, query):
        q = {k: v[0] for k, v in urllib.parse.parse_qs(query).items()}
        app = apps.get(q.get("client_id", ""))
        scope = q.get("scope", "read").split()
        if (q.get("response_type") != "code" or app is None or q.get("redirect_uri") not in app["redirect_uris"]
                or not set(scope) <= set(app["scopes"])):
            self.answer(400, {"error": "invalid_request"})
            return
        with lock:
            code = "code-%d" % (len(codes) + 1)
            codes[code] = (q["client_id"], " ".join(scope))
        # The user approves at once; out of band, the page shows the code to copy.
        page = ("<!DOCTYPE html><html><body><p>Copy this authorization code and paste it to the application.</p>"
                "<input class='oauth-code' readonly type='text' value='%s'></body></html>" % code).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(page)))
        self.end_headers()
        self.wfile.write(page)

    def token(self, fields):
        client_id = fields.get("client_id", "")
        app = apps.get(client_id)
        with lock:
            if app is None or fields.get("client_secret") != app["secret"]:
                code, body = 401, {"error": "invalid_client", "error_description": "Client authentication failed due to unknown client, no client authentication included, or unsupported authentication method."}
            elif (fields.get("grant_type") != "authorization_code" or codes.get(fields.get("code", ""), ("",))[0] != client_id
                    or fields.get("redirect_uri") not in app["redirect_uris"]):
                code, body = 400, {"error": "invalid_grant", "error_description": "The provided authorization grant is invalid, expired, revoked, does not match the redirection URI used in the authorization request, or was issued to another client."}
            else:
                scope = codes.pop(fields["code"])[1]
                code, body = 200, {"access_token": args.token, "token_type": "Bearer", "scope": scope, "created_at": 1767225600}
            print("CALL\ttoken\t%d\t%s" % (code, client_id), flush=True)
        self.answer(code, body)

    def do_GET(self):
        # Rails routes take a path with or without its final "/", as Mastodon.py sends some.
        split = urllib.parse.urlsplit(self.path)
        path = split.path.rstrip("/")
        if path == "/oauth/authorize":
            self.authorize(split.query)
        elif path in ("/api/v1/instance", "/api/v2/instance"):
            self.answer(200, self.instance(path.startswith("/api/v2")))
        elif path == "/api/v1/accounts/verify_credentials":
            if self.authorised():
                self.answer(200, self.account())
        else:
            self.answer(404, {"error": "Record not found"})

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length)
        path = urllib.parse.urlsplit(self.path).path.rstrip("/")
        if path == "/api/v1/apps":
            self.register_app(self.fields(raw))
            return
        if path == "/oauth/token":
            self.token(self.fields(raw))
            return
        if path != "/api/v1/statuses":
            self.answer(404, {"error": "Record not found"})
            return
        if not self.authorised():
            return
        fields = self.fields(raw)
        text = fields.get("status", "")
        key = self.headers.get("Idempotency-Key", "")
        with lock:
            if failures_left[0] > 0:
                failures_left[0] -= 1
                code, body = 503, {"error": "Service unavailable"}
            elif key and key in by_key:
                code, body = 200, by_key[key]
            elif 0 <= args.rate_limit_after <= len(statuses):
                code, body = 429, {"error": "Too many requests"}
            elif counted(text) > args.max_characters:
                code, body = 422, {"error": "Validation failed: Text character limit of %d exceeded" % args.max_characters}
            else:
                n = len(statuses) + 1
                body = {"id": str(100 + n), "url": "http://127.0.0.1/@alice/%d" % (100 + n), "content": text,
                        "visibility": fields.get("visibility", "public"), "language": fields.get("language"),
                        "created_at": "2026-05-01T12:00:00.000Z", "account": self.account(), "uri": "",
                        "media_attachments": [], "mentions": [], "tags": [], "emojis": []}
                statuses.append(body)
                if key:
                    by_key[key] = body
                code = 200
            print("CALL\tstatus\t%d\t%s\t%s" % (code, key, text.replace("\n", " ")), flush=True)
        headers = []
        if code == 429:
            reset = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(minutes=5)
            headers.append(("X-RateLimit-Reset", reset.strftime("%Y-%m-%dT%H:%M:%S.000000Z")))
        self.answer(code, body, headers)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print("PORT %d" % server.server_address[1], flush=True)
server.serve_forever()
