#!/usr/bin/env python3
"""Reference update server for Quilven.

Answers the plug-in's update request, a form POST of v=<version> to /quilven_update.php:
202 when the version posted is older than the published one, 200 otherwise, and 400 for a
request that is not a well-formed update request. The plug-in reads only the status code.

    python3 update_server.py --published 1.1.0 --port 8443 --tls-cert cert.pem --tls-key key.pem

Serve it over HTTPS (the plug-in verifies the certificate), either with --tls-cert/--tls-key or
behind a TLS-terminating reverse proxy. Only the Python standard library is needed.
"""

import argparse
import re
import ssl
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

PATH = "/quilven_update.php"
FORM_TYPE = "application/x-www-form-urlencoded"
MAX_BODY = 1024
VERSION = re.compile(r"^\d{1,6}(\.\d{1,6}){0,3}$")


def parse_version(text):
    """'1.2.3' -> (1, 2, 3, 0); None unless it is a dotted version of up to four numbers."""
    if not VERSION.match(text):
        return None
    parts = [int(p) for p in text.split(".")]
    return tuple(parts + [0] * (4 - len(parts)))


def status_for(content_type, body, published):
    """The status that answers an update request with this content type and body."""
    if content_type.split(";")[0].strip().lower() != FORM_TYPE:
        return 400
    try:
        form = parse_qs(body.decode("ascii"), keep_blank_values=True, strict_parsing=True)
    except (UnicodeDecodeError, ValueError):
        return 400
    values = form.get("v", [])
    if len(form) != 1 or len(values) != 1:
        return 400
    posted = parse_version(values[0])
    if posted is None:
        return 400
    return 202 if posted < published else 200


class Handler(BaseHTTPRequestHandler):
    server_version = "QuilvenUpdate/1"
    protocol_version = "HTTP/1.1"
    timeout = 10  # a client that stalls does not hold a thread for long

    def answer(self, status):
        body = {200: b"up to date\n", 202: b"newer version published\n"}.get(status, b"")
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        if urlsplit(self.path).path != PATH:
            self.answer(404)
            return
        try:
            length = int(self.headers.get("Content-Length", ""))
        except ValueError:
            self.answer(400)
            return
        if length < 0 or length > MAX_BODY:
            self.answer(400)
            return
        body = self.rfile.read(length)
        self.answer(status_for(self.headers.get("Content-Type", ""), body, self.server.published))

    def do_GET(self):
        self.answer(405 if urlsplit(self.path).path == PATH else 404)

    def log_message(self, fmt, *args):
        sys.stderr.write("%s %s\n" % (self.address_string(), fmt % args))


def main():
    parser = argparse.ArgumentParser(description="Quilven reference update server")
    parser.add_argument("--published", required=True, help="the newest published version, e.g. 1.1.0")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=8080, help="0 picks a free port")
    parser.add_argument("--tls-cert", help="certificate chain (PEM) to serve HTTPS")
    parser.add_argument("--tls-key", help="private key (PEM) of the certificate")
    args = parser.parse_args()

    published = parse_version(args.published)
    if published is None:
        parser.error("--published must be a version such as 1.1.0")

    server = ThreadingHTTPServer((args.host, args.port), Handler)
    server.daemon_threads = True
    server.published = published
    scheme = "http"
    if args.tls_cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls_cert, args.tls_key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        scheme = "https"

    host, port = server.server_address[:2]
    print("listening on %s://%s:%d" % (scheme, host, port), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
