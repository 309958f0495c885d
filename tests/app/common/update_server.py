"""A small HTTPS server for the update checker's tests, on 127.0.0.1 with the certificate it is given.

Usage: update_server.py ROOT CERT KEY. Prints its port on the first line, logs every request path to
ROOT/requests.log, and ends when its standard input closes (the test that started it has gone).

  /files/NAME       the file ROOT/NAME with its length
  /nolength/NAME    the same without a length, the connection closed at its end
  /slow/NAME        the file with its length in 1 KiB pieces, 20 ms apart
  /trickle/NAME     the file with its length one byte every 200 ms
  /stall/NAME       the file's length, then nothing for two minutes
  /stream/KIB       that many KiB without a length, the connection closed at their end
  /status/CODE      that status with a small error page
  /redirect?to=URL  302 to URL
"""
import http.server
import os
import ssl
import sys
import threading
import time
import urllib.parse

ROOT, CERT, KEY = sys.argv[1:4]
LOG_LOCK = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with LOG_LOCK, open(os.path.join(ROOT, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.split("/", 2)
        kind = parts[1] if len(parts) > 1 else ""
        rest = parts[2] if len(parts) > 2 else ""
        if kind == "status":
            self.answer(int(rest), b"<html><body>error page</body></html>")
        elif kind == "redirect":
            self.send_response(302)
            self.send_header("Location", urllib.parse.parse_qs(url.query)["to"][0])
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif kind == "stream":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            try:
                for _ in range(int(rest)):
                    self.wfile.write(b"x" * 1024)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass
        elif kind in ("files", "nolength", "slow", "trickle", "stall"):
            name = os.path.basename(rest)
            path = os.path.join(ROOT, name)
            if not name or not os.path.isfile(path):
                self.answer(404, b"not found")
                return
            with open(path, "rb") as file:
                data = file.read()
            if kind == "files":
                self.answer(200, data)
            elif kind == "nolength":
                self.send_response(200)
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(data)
                self.close_connection = True
            else:
                self.send_response(200)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.flush()
                piece, pause = {"slow": (1024, 0.02), "trickle": (1, 0.2), "stall": (0, 120)}[kind]
                try:
                    if piece == 0:
                        time.sleep(pause)
                    for start in range(0, len(data), max(piece, 1)):
                        self.wfile.write(data[start:start + piece])
                        self.wfile.flush()
                        time.sleep(pause)
                except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                    pass
                self.close_connection = True
        else:
            self.answer(404, b"not found")

    def answer(self, status, body):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(CERT, KEY)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    os._exit(0)


main()
