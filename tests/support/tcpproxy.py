#!/usr/bin/env python3
"""A loopback TCP proxy in a process of its own that can stall, as a network path that stops
forwarding does (the sockets stay open, no byte moves).

    python3 tcpproxy.py TARGET_PORT [LISTEN_PORT]

Prints the port it listens on (127.0.0.1), then reads commands, one a line, from its standard
input and answers each with "ok":
  stall   forward nothing from now on, accept nothing
  resume  forward again
  inside  forward the next bytes from the server all but the last one, then stall (the path
          stalls inside a message); "inside-done" is printed once those bytes went out
  quit    end
SIGUSR1 stalls and SIGUSR2 resumes (for use by hand). It ends when its standard input ends.
"""
import os
import select
import signal
import socket
import sys

state = {"stalled": False, "inside": False}


def main():
    target = int(sys.argv[1])
    listen = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listen.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listen.bind(("127.0.0.1", int(sys.argv[2]) if len(sys.argv) > 2 else 0))
    listen.listen(16)
    signal.signal(signal.SIGUSR1, lambda *_: state.update(stalled=True))
    signal.signal(signal.SIGUSR2, lambda *_: state.update(stalled=False))
    print(listen.getsockname()[1], flush=True)
    pairs = {}  # socket -> (peer, from_server)
    stdin = sys.stdin.fileno()
    watch_stdin = True
    while True:
        readers = [stdin] if watch_stdin else []
        if not state["stalled"]:
            readers += [listen] + list(pairs)
        try:
            ready, _, _ = select.select(readers, [], [], 0.02)
        except InterruptedError:
            continue
        for s in ready:
            if s == stdin:
                line = os.read(stdin, 4096)
                if not line:
                    return
                for command in line.decode().split():
                    if command == "stall":
                        state["stalled"] = True
                    elif command == "resume":
                        state["stalled"] = False
                    elif command == "inside":
                        state["inside"] = True
                    elif command == "quit":
                        return
                    print("ok", flush=True)
                continue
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
                print("inside-done", flush=True)


if __name__ == "__main__":
    main()
