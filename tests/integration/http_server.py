#!/usr/bin/python3
"""A small HTTP and HTTPS server for the integration tests, loopback only.

    http_server.py ROOT HTTP_PORT HTTPS_PORT PKI_DIR

GET serves files under ROOT; GET /status/N answers status N; GET /ip answers
the client's address, as a public-address echo does; POST /echo
answers the request body with the request's Content-Type; every answer
carries the header X-Method with the request method.
"""

import http.server
import os
import ssl
import sys
import threading


class Handler(http.server.SimpleHTTPRequestHandler):
    def end_headers(self):
        self.send_header("X-Method", self.command)
        super().end_headers()

    def do_GET(self):
        if self.path == "/ip":
            body = self.client_address[0].encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        if self.path.startswith("/status/"):
            code = int(self.path.split("/")[2])
            body = f"status {code}\n".encode()
            self.send_response(code)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        super().do_GET()

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length)
        self.send_response(200)
        self.send_header("Content-Type", self.headers.get("Content-Type") or "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, fmt, *args):
        sys.stderr.write("http: " + (fmt % args) + "\n")


def serve(server):
    server.serve_forever()


def main():
    root, http_port, https_port, pki = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    os.chdir(root)
    plain = http.server.ThreadingHTTPServer(("127.0.0.1", http_port), Handler)
    secure = http.server.ThreadingHTTPServer(("127.0.0.1", https_port), Handler)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(pki, "server.crt"), os.path.join(pki, "server.key"))
    secure.socket = ctx.wrap_socket(secure.socket, server_side=True)
    threading.Thread(target=serve, args=(secure,), daemon=True).start()
    serve(plain)


if __name__ == "__main__":
    main()
