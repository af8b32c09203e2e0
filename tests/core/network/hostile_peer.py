#!/usr/bin/python3
"""Loopback peer whose replies are written byte for byte and whose connections end as each
scenario says (orderly close, reset, half-close then reset, TLS with or without close_notify).

Prints "PORT <n>" once listening on 127.0.0.1. HTTP: the request path names the scenario.
FTP (--ftp): the file named by RETR/LIST names it. Everything stays on loopback.
"""
import argparse
import hashlib
import os
import socket
import ssl
import struct
import sys
import threading
import time

ARGS = None
BODY = bytes((ord("a") + i % 26) for i in range(5000))


def reset(sock):
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    sock.close()


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        piece = conn.recv(65536)
        if not piece:
            return None
        data += piece
    return data


def header(request, name):
    for line in request.split(b"\r\n")[1:]:
        key, _, value = line.partition(b":")
        if key.strip().lower() == name.lower():
            return value.strip()
    return b""


def digest_params(value):
    params = {}
    rest = value.split(b" ", 1)[1] if b" " in value else b""
    i = 0
    while i < len(rest):
        while i < len(rest) and rest[i:i + 1] in b" ,":
            i += 1
        eq = rest.find(b"=", i)
        if eq < 0:
            break
        name = rest[i:eq].strip().lower()
        i = eq + 1
        if rest[i:i + 1] == b'"':
            j = i + 1
            out = b""
            while j < len(rest) and rest[j:j + 1] != b'"':
                if rest[j:j + 1] == b"\\":
                    j += 1
                out += rest[j:j + 1]
                j += 1
            params[name] = out
            i = j + 1
        else:
            j = rest.find(b",", i)
            j = len(rest) if j < 0 else j
            params[name] = rest[i:j].strip()
            i = j
    return params


def digest_ok(request, user=b"dig", password=b"pw"):
    auth = header(request, b"Authorization")
    if not auth.lower().startswith(b"digest "):
        return False, auth.split(b" ")[0]
    p = digest_params(auth)
    algorithm = p.get(b"algorithm", b"MD5")
    h = (lambda b: hashlib.sha256(b).hexdigest().encode()) if algorithm.upper().startswith(b"SHA-256") \
        else (lambda b: hashlib.md5(b).hexdigest().encode())
    ha1 = h(p.get(b"username", b"") + b":" + p.get(b"realm", b"") + b":" + password)
    if algorithm.lower().endswith(b"-sess"):
        ha1 = h(ha1 + b":" + p.get(b"nonce", b"") + b":" + p.get(b"cnonce", b""))
    ha2 = h(b"GET:" + p.get(b"uri", b""))
    if p.get(b"qop"):
        want = h(ha1 + b":" + p[b"nonce"] + b":" + p.get(b"nc", b"") + b":" + p.get(b"cnonce", b"") + b":" +
                 p[b"qop"] + b":" + ha2)
    else:
        want = h(ha1 + b":" + p.get(b"nonce", b"") + b":" + ha2)
    return want == p.get(b"response"), b"Digest " + algorithm + b" realm=" + p.get(b"realm", b"") + \
        b" nonce=" + p.get(b"nonce", b"")


def reply(status, headers=(), body=b""):
    head = b"HTTP/1.1 " + status + b"\r\n" + b"".join(h + b"\r\n" for h in headers) + b"\r\n"
    return head + body


def closed(status, headers, body):
    return reply(status, list(headers) + [b"Content-Length: %d" % len(body), b"Connection: close"], body)


# Text that a message may quote: every class of control and invisible character.
HOSTILE = (b"A\x1b[2JB\x07C\x7fD\xc2\x9bE\xe2\x80\xaeF\xe2\x81\xa6G\xe2\x80\x8bH\xef\xbb\xbfI\xff\xfeJ"
           b"\xe2\x80\x8fK\xd8\x9cL")

CHALLENGES = {
    "/c-unknown-algorithm": [b'Basic realm="b", Digest realm="d", nonce="n1", algorithm=SHA-512-256'],
    "/c-unknown-only": [b'Digest realm="d", nonce="n1", algorithm=SHA-512-256'],
    "/c-quoted-commas": [b'Digest realm="a, b=c", nonce="n,1", qop="auth-int, auth", opaque="o,p"'],
    "/c-malformed": [b'Digest realm="open, nonce=', b'Basic realm=, =, ,,'],
    "/c-md5-then-sha256": [b'Digest realm="r", nonce="n1", qop="auth", algorithm=MD5, '
                           b'Digest realm="r", nonce="n2", qop="auth", algorithm=SHA-256'],
    "/c-rfc-example": [b'Newauth realm="apps", type=1, title="Login to \\"apps\\"", Basic realm="simple"'],
    "/c-token68-then-digest": [b'Negotiate abc==, Digest realm="r", nonce="n1", qop="auth"'],
}


def http(conn, path, request):
    if path == "/reset-close-delimited":
        conn.sendall(reply(b"200 OK", [b"Content-Type: text/plain"], BODY))
        time.sleep(0.15)
        reset(conn)
    elif path == "/reset-chunked":
        conn.sendall(reply(b"200 OK", [b"Transfer-Encoding: chunked"], b"1388\r\n" + BODY[:3000]))
        time.sleep(0.15)
        reset(conn)
    elif path == "/reset-headers":
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/pl")
        time.sleep(0.15)
        reset(conn)
    elif path == "/reset-after-length":
        conn.sendall(reply(b"200 OK", [b"Content-Length: 5000"], BODY))
        time.sleep(0.15)
        reset(conn)
    elif path == "/fin-then-reset":
        conn.sendall(reply(b"200 OK", [b"Content-Type: text/plain"], BODY))
        conn.shutdown(socket.SHUT_WR)
        time.sleep(0.3)
        reset(conn)
    elif path == "/close-delimited":
        conn.sendall(reply(b"200 OK", [b"Content-Type: text/plain"], BODY))
        if isinstance(conn, ssl.SSLSocket):
            conn = conn.unwrap()
        conn.close()
    elif path == "/no-close-notify":
        conn.sendall(reply(b"200 OK", [b"Content-Type: text/plain"], BODY))
        time.sleep(0.15)
        raw = socket.socket(fileno=conn.detach())
        raw.shutdown(socket.SHUT_RDWR)
        raw.close()
    elif path == "/hostile-reason":
        conn.sendall(closed(b"503 " + HOSTILE.replace(b"\xc2\x9b", b"\x9b\x9d"), [], b"down"))
    elif path == "/hostile-body":
        conn.sendall(closed(b"500 Internal Server Error", [b"Content-Type: text/plain"], HOSTILE))
    elif path == "/newline-body":
        conn.sendall(closed(b"500 Internal Server Error", [b"Content-Type: text/plain"],
                            b"first\r\nERROR: forged second line\rX"))
    elif path.startswith("/secret-"):
        bodies = {
            "/secret-url-encoded": b"Redirect target https%3A%2F%2Fs3%2Fk%3FX-Amz-Signature%3DSECRET1%26"
                                   b"AWSAccessKeyId%3DSECRET2 was refused",
            "/secret-json": b'{"error":"bad","password": "SECRET1","access_token":"SECRET2","secret" : "SECRET3"}',
            "/secret-authorization": b"Request headers:\nAuthorization: Basic ZGlnOlNFQ1JFVDE=\n"
                                     b"authorization: AWS AKIAEXAMPLE:SECRET2sig=\nHost: x",
            "/secret-long-userinfo": b"see ftp://user:" + b"S" * 40000 + b"@host/x",
        }
        conn.sendall(closed(b"500 Internal Server Error", [b"Content-Type: text/plain"], bodies[path]))
    elif path in CHALLENGES:
        ok, got = digest_ok(request)
        auth = header(request, b"Authorization")
        if auth and (ok or auth.lower().startswith(b"basic ")):
            conn.sendall(closed(b"200 OK", [], got if not ok else b"ok " + got))
        else:
            conn.sendall(closed(b"401 Unauthorized", [b"WWW-Authenticate: " + c for c in CHALLENGES[path]],
                                b"no"))
    elif path == "/c-stale":
        ok, got = digest_ok(request)
        if ok and b"nonce=n2" in got:
            conn.sendall(closed(b"200 OK", [], b"ok " + got))
        else:
            stale = b", stale=true" if ok else b""
            nonce = b"n2" if ok else b"n1"
            conn.sendall(closed(b"401 Unauthorized", [b'WWW-Authenticate: Digest realm="r", nonce="' + nonce +
                                                     b'", qop="auth"' + stale], b"no"))
    elif path == "/c-always-stale":
        conn.sendall(closed(b"401 Unauthorized", [b'WWW-Authenticate: Digest realm="r", nonce="n1", stale=true'],
                            b"no"))
    elif path == "/c-always":
        conn.sendall(closed(b"401 Unauthorized", [b'WWW-Authenticate: Digest realm="r", nonce="n1", qop="auth"'],
                            b"no"))
    elif path == "/c-proxy":
        auth = header(request, b"Authorization") + header(request, b"Proxy-Authorization")
        conn.sendall(closed(b"407 Proxy Authentication Required",
                            [b'Proxy-Authenticate: Digest realm="p", nonce="n1"', b'Proxy-Authenticate: Basic realm="p"'],
                            b"sent:" + auth))
    else:
        conn.sendall(closed(b"404 Not Found", [], b""))


def serve_http(conn):
    try:
        if ARGS.cert:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(ARGS.cert, ARGS.key)
            conn = context.wrap_socket(conn, server_side=True)
        while True:
            request = read_request(conn)
            if request is None:
                break
            path = request.split(b" ")[1].decode()
            http(conn, path, request)
            if path.startswith("/reset") or path in ("/fin-then-reset", "/close-delimited", "/no-close-notify"):
                return
            if b"Connection: close" in request or True:
                break
        conn.close()
    except OSError:
        pass


def serve_ftp(conn):
    f = conn.makefile("rb")

    def send(text):
        conn.sendall(text)

    send(b"220 hostile\r\n")
    data_server = None
    name = b""
    while True:
        line = f.readline()
        if not line:
            return
        verb, _, arg = line.strip().partition(b" ")
        verb = verb.upper()
        if verb == b"USER":
            send(b"331 pass\r\n")
        elif verb == b"PASS":
            send(b"230 in\r\n")
        elif verb in (b"TYPE", b"MODE", b"STRU", b"REST"):
            send(b"200 ok\r\n" if verb != b"REST" else b"350 ok\r\n")
        elif verb == b"PWD":
            send(b'257 "/"\r\n')
        elif verb == b"CWD":
            send(b"250 ok\r\n")
        elif verb == b"SIZE":
            if b"sized" in arg:
                send(b"213 10000\r\n")
            else:
                send(b"550 no size\r\n")
        elif verb == b"MDTM":
            send(b"550 no\r\n")
        elif verb == b"PASV":
            data_server = socket.socket()
            data_server.bind(("127.0.0.1", 0))
            data_server.listen(1)
            port = data_server.getsockname()[1]
            send(b"227 Entering Passive Mode (127,0,0,1,%d,%d)\r\n" % (port >> 8, port & 255))
        elif verb == b"EPSV":
            send(b"500 no\r\n")
        elif verb in (b"RETR", b"LIST", b"NLST", b"MLSD"):
            name = arg.rsplit(b"/", 1)[-1]
            if name.startswith(b"hostile550"):
                send(b"550-first " + HOSTILE + b"\r\n550-\x1b]0;title\x07 second\r\n550 end " + HOSTILE + b"\r\n")
                continue
            data, _ = data_server.accept()
            send(b"150 here\r\n")
            if verb == b"LIST":
                payload = b"".join(b"-rw-r--r-- 1 u g 10 Jan 1 2020 file%04d\r\n" % i for i in range(200))
            else:
                payload = BODY
            if name.startswith(b"control-reset"):
                data.sendall(payload[:2000])
                time.sleep(0.15)
                reset(conn)
                time.sleep(0.3)
                data.sendall(payload[2000:])
                data.close()
                return
            if name.startswith(b"range-watch"):
                big = BODY * 200
                start = time.time()
                try:
                    data.settimeout(10)
                    while True:
                        data.sendall(big)
                except OSError:
                    pass
                with open(ARGS.log, "a") as log:
                    log.write("data ended after %.2f s\n" % (time.time() - start))
                send(b"426 aborted\r\n")
                continue
            data.sendall(payload)
            time.sleep(0.15)
            if name.startswith(b"fin-then-reset"):
                data.shutdown(socket.SHUT_WR)
                time.sleep(0.3)
                reset(data)
            elif name.startswith(b"reset") or name.startswith(b"sized-reset"):
                reset(data)
            else:
                data.close()
            time.sleep(0.15)
            send(b"226 done\r\n")
        elif verb == b"QUIT":
            send(b"221 bye\r\n")
            return
        else:
            send(b"502 no\r\n")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--ftp", action="store_true")
    parser.add_argument("--log", default="/dev/null")
    ARGS = parser.parse_args()
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    print("PORT %d" % server.getsockname()[1], flush=True)
    # The test's end closes our input: that is our end too.
    threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    while True:
        try:
            conn, _ = server.accept()
        except OSError:
            return
        threading.Thread(target=serve_ftp if ARGS.ftp else serve_http, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
