#!/usr/bin/python3
"""Loopback TLS peer that offers what a client should refuse.

tls_weak_peer.py CERT KEY [--tls1-only]: serves "HTTP/1.1 200" replies over TLS with the given
certificate (which may have a short key or a SHA-1 signature) at the lowest security level;
with --tls1-only it speaks TLS 1.0 and nothing newer. Prints "PORT <n>" once listening and
ends when standard input closes.
"""
import os
import socket
import ssl
import sys
import threading


def serve(listener, context):
    while True:
        connection, _ = listener.accept()
        try:
            tls = context.wrap_socket(connection, server_side=True)
            tls.recv(65536)
            tls.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")
            tls.close()
        except (ssl.SSLError, OSError):
            connection.close()


def main():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.set_ciphers("DEFAULT@SECLEVEL=0")
    if "--tls1-only" in sys.argv:
        context.minimum_version = ssl.TLSVersion.TLSv1
        context.maximum_version = ssl.TLSVersion.TLSv1
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print("PORT", listener.getsockname()[1], flush=True)
    threading.Thread(target=serve, args=(listener, context), daemon=True).start()
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
