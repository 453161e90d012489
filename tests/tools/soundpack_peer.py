#!/usr/bin/env python3
"""Web host of the sound-pack updater tests.

Serves, under /soundpack/:
  file_manifest_audio.txt.gz  the text of ROOT/list.txt, compressed on every request
  NAME                        the file ROOT/files/NAME

ROOT/control.json (read again for every request, all keys optional) says how:
  "encoding":   "gzip" (default), "zlib" or "none" (the plain text) for the list
  "cut_list":   true sends only the first half of the compressed list
  "length":     true (default) sends a Content-Length with the list; false ends the
                list's body by closing the connection
  "crlf":       true turns the list's LF line ends into CR LF
  "final_lf":   false drops the list's last line feed
  "padding":    that many bytes of '#' comment lines before the list
  "cut":        names sent with the full Content-Length but only half the body
  "cut_nolength": names sent without a length, half the body, then a clean close

Every request target is appended to --log, one per line.  Prints "PORT <n>" once it
listens.  Runs until killed.
"""
import argparse
import gzip
import json
import os
import socketserver
import urllib.parse
import zlib

LIST_NAME = "file_manifest_audio.txt.gz"


def read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return None
        data += chunk
    return data[: data.index(b"\r\n\r\n") + 4]


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        conn = self.request
        head = read_head(conn)
        if head is None:
            return
        target = head.split(b" ")[1].decode("latin-1")
        if self.server.log_path:
            with open(self.server.log_path, "a", encoding="latin-1") as log:
                log.write(target + "\n")
        root = self.server.root
        control = {}
        control_path = os.path.join(root, "control.json")
        if os.path.isfile(control_path):
            with open(control_path) as f:
                control = json.load(f)

        if not target.startswith("/soundpack/"):
            return self.not_found(conn)
        name = urllib.parse.unquote(target[len("/soundpack/"):], encoding="latin-1")

        if name == LIST_NAME:
            with open(os.path.join(root, "list.txt"), "rb") as f:
                text = f.read()
            padding = int(control.get("padding", 0))
            if padding:
                line = b"#" + b"x" * 98 + b"\n"
                text = line * (padding // len(line) + 1) + text
            if control.get("crlf"):
                text = text.replace(b"\n", b"\r\n")
            if control.get("final_lf", True) is False:
                text = text.rstrip(b"\r\n")
            encoding = control.get("encoding", "gzip")
            if encoding == "zlib":
                body = zlib.compress(text)
            elif encoding == "none":
                body = text
            else:
                body = gzip.compress(text)
            if control.get("cut_list"):
                body = body[: len(body) // 2]
            if control.get("length", True):
                conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
            else:
                conn.sendall(b"HTTP/1.0 200 OK\r\n\r\n" + body)
            return

        path = os.path.join(root, "files", name)
        if ".." in name.split("/") or not os.path.isfile(path):
            return self.not_found(conn)
        with open(path, "rb") as f:
            data = f.read()
        if name in control.get("cut", []):
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(data) + data[: len(data) // 2])
        elif name in control.get("cut_nolength", []):
            conn.sendall(b"HTTP/1.0 200 OK\r\n\r\n" + data[: len(data) // 2])
        else:
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(data) + data)

    def not_found(self, conn):
        body = b"not found\n"
        conn.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: %d\r\n\r\n" % len(body) + body)


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--port", type=int, default=80)
    parser.add_argument("--log", default="")
    args = parser.parse_args()
    server = Server(("127.0.0.1", args.port), Handler)
    server.root = args.root
    server.log_path = args.log
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
