#!/usr/bin/env python3
"""A loopback TCP proxy in a process of its own that can stall, as a network path that stops
forwarding does (the sockets stay open, no byte moves).

    python3 tcpproxy.py TARGET_PORT [LISTEN_PORT]

Prints the port it listens on (127.0.0.1), then reads commands, one a line, from its standard
input and answers each with "ok" (at once, also while forwarding waits on a reader):
  stall      forward nothing from now on, accept nothing
  resume     forward again
  inside     forward the next bytes from the server all but the last one, then stall (the path
             stalls inside a message); "inside-done" is printed once those bytes went out
  hold TEXT  stall as the client sends bytes holding TEXT: they are not forwarded; "held" is
             printed then
  quit       end
SIGUSR1 stalls and SIGUSR2 resumes (for use by hand). It ends when its standard input ends.
"""
import os
import select
import signal
import socket
import sys
import threading

state = {"stalled": False, "inside": False, "hold": None}
output = threading.Lock()


def say(line):
    with output:
        print(line, flush=True)


def commands():
    """Reads the commands on a thread of their own: forwarding may wait on a reader that waits
    for the command to be answered."""
    pending = b""
    while True:
        data = os.read(sys.stdin.fileno(), 4096)
        if not data:
            os._exit(0)
        pending += data
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            words = line.decode().split(None, 1)
            if not words:
                continue
            if words[0] == "stall":
                state["stalled"] = True
            elif words[0] == "resume":
                state["stalled"] = False
            elif words[0] == "inside":
                state["inside"] = True
            elif words[0] == "hold" and len(words) > 1:
                state["hold"] = words[1].encode()
            elif words[0] == "quit":
                os._exit(0)
            say("ok")


def main():
    target = int(sys.argv[1])
    listen = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listen.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listen.bind(("127.0.0.1", int(sys.argv[2]) if len(sys.argv) > 2 else 0))
    listen.listen(16)
    signal.signal(signal.SIGUSR1, lambda *_: state.update(stalled=True))
    signal.signal(signal.SIGUSR2, lambda *_: state.update(stalled=False))
    say(listen.getsockname()[1])
    threading.Thread(target=commands, daemon=True).start()
    pairs = {}  # socket -> (peer, from_server)
    while True:
        readers = [] if state["stalled"] else [listen] + list(pairs)
        try:
            ready, _, _ = select.select(readers, [], [], 0.02)
        except InterruptedError:
            continue
        for s in ready:
            if state["stalled"]:
                break
            if s is listen:
                client, _ = listen.accept()
                server = socket.create_connection(("127.0.0.1", target))
                pairs[client] = (server, False)
                pairs[server] = (client, True)
                continue
            if s not in pairs:
                continue
            peer, from_server = pairs[s]
            try:
                data = s.recv(65536)
            except OSError:
                data = b""
            if not data:
                try:
                    peer.shutdown(socket.SHUT_WR)
                except OSError:
                    pass
                del pairs[s]
                continue
            hold = state["hold"]
            if not from_server and hold is not None and hold in data:
                state["hold"] = None
                state["stalled"] = True
                say("held")
                break
            cut = from_server and state["inside"] and len(data) > 1
            if cut:
                data = data[:-1]
                state["inside"] = False
                state["stalled"] = True
            try:
                peer.sendall(data)
            except OSError:
                pass
            if cut:
                say("inside-done")


if __name__ == "__main__":
    main()
