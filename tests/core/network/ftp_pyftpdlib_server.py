#!/usr/bin/python3
"""FTP server for the network tests, on a loopback address and a free port.

Prints "PORT <n>" once listening, then logs every command it receives to the
file given by --log (one line each). Users: "alice" (password "secret") and
anonymous, both rooted at --root with full rights. --fault picks one
misbehaviour for a test.
"""
import argparse
import logging
import signal
import sys
import warnings

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.log import config_logging
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--log", default=None)
    parser.add_argument("--fault", default="none",
                        choices=["none", "epsv-500", "missing-dir-in-data", "drop-on-retr", "stall-retr"])
    args = parser.parse_args()

    warnings.simplefilter("ignore")
    config_logging(level=logging.ERROR)
    log = open(args.log, "a", buffering=1) if args.log else None

    class Handler(FTPHandler):
        def pre_process_command(self, line, cmd, arg):
            if log:
                log.write(line + "\n")
            if args.fault == "epsv-500" and cmd == "EPSV":
                self.respond("500 EPSV not understood.")
                return
            if args.fault == "drop-on-retr" and cmd == "RETR":
                self.close()
                return
            if args.fault == "stall-retr" and cmd == "RETR":
                self.respond("150 File status okay. About to open data connection.")
                return
            return FTPHandler.pre_process_command(self, line, cmd, arg)

        def ftp_LIST(self, path):
            if args.fault == "missing-dir-in-data":
                self.push_dtp_data(b"ls: /nowhere: No such file or directory\r\n", isproducer=False, cmd="LIST")
                return path
            return FTPHandler.ftp_LIST(self, path)

    authorizer = DummyAuthorizer()
    authorizer.add_user("alice", "secret", args.root, perm="elradfmwMT")
    authorizer.add_anonymous(args.root, perm="elradfmwMT")
    Handler.authorizer = authorizer
    Handler.banner = "test server ready."
    Handler.permit_foreign_addresses = False
    Handler.timeout = 60

    server = FTPServer((args.host, 0), Handler)
    server.max_cons = 16
    port = server.socket.getsockname()[1]
    print("PORT %d" % port, flush=True)
    signal.signal(signal.SIGTERM, lambda *a: sys.exit(0))
    server.serve_forever(timeout=0.2, handle_exit=True)


if __name__ == "__main__":
    main()
