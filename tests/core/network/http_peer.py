#!/usr/bin/python3
"""Loopback HTTP peer for the network tests.

Prints "PORT <n>" once listening on 127.0.0.1. Paths:
  /silent                 accepts and never answers
  /headers-only           status line and headers, then no body byte
  /trickle?count=N&gap=MS one body byte every MS milliseconds
  /status/<code>?location=..&body=..&type=..&reason=..   reply with that status
  /huge-length?n=N        announces a Content-Length of N, sends 16 bytes, then waits
  /stream?bytes=N         N bytes without a Content-Length, ended by closing the connection
  /chunked?bytes=N        N bytes in chunks of 64 KiB (Transfer-Encoding: chunked), at full speed
  /echo                   JSON of method, path, headers and body
  /nul                    a body holding a zero byte
  /range, /range-star     206 replies with a Content-Range total or "*"
  /type?t=..              body "x" with that Content-Type
  /digest                 Digest (MD5, qop=auth) challenge for user "dig", password "pw"
  /malformed              a reply that is not HTTP
With --cert/--key it also answers CONNECT and serves the tunnel over TLS, where any request
carrying "Signature=" is checked as an S3 signature-version-2 pre-signed URL.
"""
import argparse
import base64
import hashlib
import hmac
import json
import os
import socket
import ssl
import sys
import threading
import time
import urllib.parse
import urllib.request
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ARGS = None
NONCE = base64.b64encode(os.urandom(12)).decode()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, code, body=b"", headers=None, ctype="text/plain", reason=None):
        self.send_response(code, reason)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)
        self.wfile.flush()

    def read_body(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        return self.rfile.read(length) if length else b""

    def wait_for_close(self, seconds=30):
        self.connection.settimeout(seconds)
        try:
            while self.connection.recv(1024):
                pass
        except OSError:
            pass
        self.close_connection = True

    def do_CONNECT(self):
        if not ARGS.cert:
            self.reply(405)
            return
        self.send_response(200, "Connection established")
        self.end_headers()
        self.wfile.flush()
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(ARGS.cert, ARGS.key)
        try:
            tunnel = context.wrap_socket(self.connection, server_side=True)
        except (ssl.SSLError, OSError):
            self.close_connection = True
            return
        Handler(tunnel, self.client_address, self.server)
        self.close_connection = True

    def do_HEAD(self):
        self.route()

    def do_GET(self):
        self.route()

    def do_POST(self):
        self.route()

    def route(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        path = url.path
        if "Signature=" in url.query:
            return self.s3_check(url, query)
        if path == "/silent":
            return self.wait_for_close()
        if path == "/headers-only":
            self.send_response(200)
            self.send_header("Content-Length", "10")
            self.end_headers()
            self.wfile.flush()
            return self.wait_for_close()
        if path == "/trickle":
            count, gap = int(query.get("count", "4")), int(query.get("gap", "100"))
            self.send_response(200)
            self.send_header("Content-Length", str(count))
            self.end_headers()
            self.wfile.flush()
            for _ in range(count):
                time.sleep(gap / 1000.0)
                self.wfile.write(b"t")
                self.wfile.flush()
            return
        if path.startswith("/status/"):
            code = int(path.split("/")[2])
            headers = {}
            if "location" in query:
                headers["Location"] = query["location"]
            return self.reply(code, query.get("body", "").encode(), headers,
                              query.get("type", "text/plain"), query.get("reason"))
        if path == "/huge-length":
            self.send_response(200)
            self.send_header("Content-Length", query.get("n", "0"))
            self.end_headers()
            self.wfile.write(b"h" * 16)
            self.wfile.flush()
            return self.wait_for_close()
        if path == "/stream":
            left = int(query.get("bytes", "0"))
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            block = b"s" * 65536
            try:
                while left > 0:
                    self.wfile.write(block[:min(left, len(block))])
                    left -= len(block)
                self.wfile.flush()
            except OSError:
                pass
            self.close_connection = True
            return
        if path == "/chunked":
            left = int(query.get("bytes", "0"))
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            block = b"%x\r\n" % 65536 + b"c" * 65536 + b"\r\n"
            try:
                while left >= 65536:
                    self.wfile.write(block)
                    left -= 65536
                if left:
                    self.wfile.write(b"%x\r\n" % left + b"c" * left + b"\r\n")
                self.wfile.write(b"0\r\n\r\n")
                self.wfile.flush()
            except OSError:
                self.close_connection = True
            return
        if path == "/echo":
            body = self.read_body()
            echo = {"method": self.command, "path": self.path,
                    "headers": {k.lower(): v for k, v in self.headers.items()},
                    "body": body.decode("latin-1")}
            return self.reply(200, json.dumps(echo).encode(), ctype="application/json")
        if path == "/nul":
            return self.reply(200, b"ab\0cd", ctype="application/octet-stream")
        if path == "/range":
            return self.reply(206, b"r" * 100, {"Content-Range": "bytes 0-99/1234"})
        if path == "/range-star":
            return self.reply(206, b"r" * 100, {"Content-Range": "bytes 0-99/*"})
        if path == "/type":
            return self.reply(200, b"x", ctype=query.get("t", "text/plain"))
        if path == "/digest":
            return self.digest(query.get("realm", "peer"))
        if path == "/malformed":
            self.wfile.write(b"NOT-HTTP garbage\r\n\r\n")
            self.wfile.flush()
            self.close_connection = True
            return
        return self.reply(404, b"no such path")

    def digest(self, realm):
        header = self.headers.get("Authorization", "")
        if header.startswith("Digest "):
            fields = {}
            for part in urllib.request.parse_http_list(header[7:]):
                name, _, value = part.strip().partition("=")
                fields[name] = value.strip('"')
            ha1 = hashlib.md5(f"dig:{realm}:pw".encode()).hexdigest()
            ha2 = hashlib.md5(f"{self.command}:{fields.get('uri', '')}".encode()).hexdigest()
            expected = hashlib.md5(":".join([ha1, fields.get("nonce", ""), fields.get("nc", ""),
                                             fields.get("cnonce", ""), fields.get("qop", ""),
                                             ha2]).encode()).hexdigest()
            if fields.get("username") == "dig" and fields.get("response") == expected:
                return self.reply(200, b"digest ok")
        self.reply(401, b"denied", {
            "WWW-Authenticate": f'Digest realm="{realm}", qop="auth", nonce="{NONCE}", algorithm=MD5'})

    def s3_check(self, url, query):
        host = self.headers.get("Host", "").split(":")[0]
        suffix = "." + ARGS.s3_endpoint
        bucket = host[:-len(suffix)] if host.endswith(suffix) else ""
        resource = ("/" + bucket if bucket else "") + url.path
        expires = query.get("Expires", "")
        to_sign = f"{self.command}\n\n\n{expires}\n{resource}".encode()
        digest = hmac.new(ARGS.s3_secret.encode(), to_sign, hashlib.sha1).digest()
        good = (base64.b64encode(digest).decode() == query.get("Signature")
                and query.get("AWSAccessKeyId") == ARGS.s3_key_id
                and expires.isdigit() and int(expires) >= time.time())
        if good:
            return self.reply(200, f"object {bucket}{url.path}".encode())
        return self.reply(403, b"<Error><Code>SignatureDoesNotMatch</Code></Error>",
                          ctype="application/xml")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--s3-secret", default="")
    parser.add_argument("--s3-key-id", default="")
    parser.add_argument("--s3-endpoint", default="s3.test")
    ARGS = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("PORT", server.server_address[1], flush=True)
    # Ends with the test: stdin closes when the test process goes away.
    threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
