#!/usr/bin/env python3
"""Scripted HTTP peer for the downloader tests.

Serves the files of --root.  The first part of the request path picks how the server
behaves, the rest names the file:

  /plain/NAME          200 with Content-Length
  /chunked/NAME        200 chunked, odd chunk sizes, extensions and a trailer
  /close/NAME          200 without a length, the body ends when the server closes
  /truncate/NAME       Content-Length of the whole file, half the body, then a clean close
  /reset/NAME          Content-Length of the whole file, half the body, then a reset
  /chunk-truncate/NAME chunked, the first chunk cut short, then a clean close
  /badchunk/NAME       chunked with a chunk size above 0x7fffffff
  /gzipchunked/NAME    Transfer-Encoding "gzip, chunked"
  /stall/NAME          Content-Length of the whole file, half the body, then silence
  /stall-head/NAME     no response at all, the connection stays open
  /nothing/NAME        closes without a response
  /status/CODE         that status with a short body

Every request head is appended to --log (raw bytes, one request after another).
Prints "PORT <n>" once it listens.  Runs until killed.
"""
import argparse
import os
import socket
import socketserver
import struct
import sys
import urllib.parse


def read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return None
        data += chunk
    return data[: data.index(b"\r\n\r\n") + 4]


def wait_for_close(conn):
    # Silence until the client gives up: returns when the client closes.
    try:
        while conn.recv(4096):
            pass
    except OSError:
        pass


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        conn = self.request
        head = read_head(conn)
        if head is None:
            return
        if self.server.log_path:
            with open(self.server.log_path, "ab") as log:
                log.write(head)
        target = head.split(b" ")[1].decode("latin-1")
        parts = target.lstrip("/").split("/", 1)
        mode = parts[0]
        name = urllib.parse.unquote(parts[1] if len(parts) > 1 else "", encoding="latin-1")

        if mode == "status":
            code = int(name)
            body = b"status %d\n" % code
            conn.sendall(b"HTTP/1.1 %d Some Reason\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % (code, len(body)) + body)
            return
        if mode == "nothing":
            return
        if mode == "stall-head":
            wait_for_close(conn)
            return

        path = os.path.join(self.server.root, name)
        if not os.path.isfile(path):
            body = b"not found\n"
            conn.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
            return
        with open(path, "rb") as f:
            data = f.read()
        half = data[: len(data) // 2]
        length_head = b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: %d\r\n\r\n" % len(data)

        if mode == "plain":
            conn.sendall(length_head + data)
        elif mode == "close":
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n")
            conn.sendall(data)
        elif mode == "truncate":
            conn.sendall(length_head + half)
        elif mode == "reset":
            conn.sendall(length_head + half)
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            conn.close()
        elif mode == "stall":
            conn.sendall(length_head + half)
            wait_for_close(conn)
        elif mode in ("chunked", "chunk-truncate", "badchunk", "gzipchunked"):
            coding = b"gzip, chunked" if mode == "gzipchunked" else b"chunked"
            conn.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: " + coding + b"\r\n\r\n")
            if mode == "badchunk":
                conn.sendall(b"80000000\r\n" + data[:100])
                wait_for_close(conn)
                return
            if mode == "chunk-truncate":
                conn.sendall(b"%x\r\n" % len(data) + half)
                return
            sizes = [1, 7, 4096, 13, 9000, 2]
            pos = 0
            k = 0
            while pos < len(data):
                n = min(sizes[k % len(sizes)], len(data) - pos)
                ext = b";piece=%d" % k if k % 3 == 1 else b""
                conn.sendall(b"%x%s\r\n" % (n, ext) + data[pos : pos + n] + b"\r\n")
                pos += n
                k += 1
            conn.sendall(b"0\r\nX-Checksum: none\r\n\r\n")
        else:
            conn.sendall(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n")


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--log", default="")
    args = parser.parse_args()
    server = Server(("127.0.0.1", args.port), Handler)
    server.root = args.root
    server.log_path = args.log
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
