"""A local FTP server for the update tests.

Serves ROOT to one user on 127.0.0.1 at a free port and prints the port on its first line once
it accepts connections. With a rate, downloads are held to that many bytes per second, so that
a transfer is still running when a test cancels it. Ends when its standard input closes.

Usage: ftpserver.py ROOT USER PASSWORD [RATE]
"""
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    root, user, password = sys.argv[1:4]
    rate = int(sys.argv[4]) if len(sys.argv) > 4 else 0

    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elr")

    class Handler(FTPHandler):
        pass

    Handler.authorizer = authorizer
    # A refused login is answered at once; the tests need no protection against guessing.
    Handler.auth_failed_timeout = 0
    if rate > 0:
        class Throttled(ThrottledDTPHandler):
            read_limit = rate
            write_limit = rate
            ac_out_buffer_size = 4096

        Handler.dtp_handler = Throttled

    server = FTPServer(("127.0.0.1", 0), Handler)
    print(server.address[1], flush=True)

    def stop_when_input_closes():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=stop_when_input_closes, daemon=True).start()
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()
