#!/usr/bin/python3
# A small FTP server for tests: pyftpdlib on 127.0.0.1 over one directory, one user with full
# rights. Prints the port it listens on, then serves until killed.
# Usage: ftpserver.py ROOT USER PASSWORD [PORT] [--listing FILE] [--pause-on FILE] [--refuse FILE]
#   --listing FILE: every LIST answers the lines of FILE (crafted listings) before the real ones.
#   --pause-on FILE: while FILE exists, the first command it names (one a line, e.g. DELE)
#     removes it and stops the server (SIGSTOP) before the command is done; SIGCONT goes on.
#     The name DATA stops it once the first bytes of an upload are in the file.
#   --refuse FILE: while FILE exists, the commands it names (one a line) are answered 550 and
#     not done.
import os
import signal
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    args = sys.argv[1:]
    listing = None
    if '--listing' in args:
        i = args.index('--listing')
        listing = args[i + 1]
        del args[i:i + 2]
    pause_on = None
    if '--pause-on' in args:
        i = args.index('--pause-on')
        pause_on = args[i + 1]
        del args[i:i + 2]
    refuse = None
    if '--refuse' in args:
        i = args.index('--refuse')
        refuse = args[i + 1]
        del args[i:i + 2]
    root, user, password = args[0], args[1], args[2]
    port = int(args[3]) if len(args) > 3 else 0

    class CraftedFS(AbstractedFS):
        def format_list(self, basedir, listing_, ignore_err=True):
            if listing:
                with open(listing, 'rb') as f:
                    for line in f.read().split(b'\n'):
                        if line:
                            yield line + b'\r\n'
            for line in AbstractedFS.format_list(self, basedir, listing_, ignore_err):
                yield line

        def open(self, filename, mode):
            f = AbstractedFS.open(self, filename, mode)
            return PausingFile(f) if 'w' in mode or 'a' in mode else f

    def named_in(path):
        try:
            with open(path) as f:
                return f.read().split()
        except (OSError, TypeError):
            return []

    def pause_on_named(name):
        if name in named_in(pause_on):
            os.remove(pause_on)
            os.kill(os.getpid(), signal.SIGSTOP)

    class PausingFile:
        """An upload's file: once its first bytes are in, the server may stop (DATA)."""

        def __init__(self, f):
            self._f = f
            self._first = True

        def write(self, data):
            n = self._f.write(data)
            if self._first and data:
                self._first = False
                self._f.flush()
                pause_on_named('DATA')
            return n

        def __getattr__(self, name):
            return getattr(self._f, name)

    class PausingHandler(FTPHandler):
        def pre_process_command(self, line, cmd, arg):
            if cmd in named_in(refuse):
                self.respond('550 Refused by the test server.')
                return
            pause_on_named(cmd)
            return FTPHandler.pre_process_command(self, line, cmd, arg)

    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm='elradfmwMT')
    handler = PausingHandler
    handler.authorizer = authorizer
    handler.abstracted_fs = CraftedFS
    handler.banner = 'test server ready'
    server = FTPServer(('127.0.0.1', port), handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == '__main__':
    main()
