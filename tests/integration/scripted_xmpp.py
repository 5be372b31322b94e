#!/usr/bin/python3
"""Scripted XMPP servers for login paths that no real test server offers.

    scripted_xmpp.py zlib PORT             plain TCP; offers zlib compression before
                                           login, then only legacy iq:auth with digest
    scripted_xmpp.py google PORT HTTPS PKI direct TLS; offers only X-GOOGLE-TOKEN, and
                                           an HTTPS ClientLogin stand-in on HTTPS

Account alice/alicepw; roster with bob@localhost. ClientLogin answers: alicepw
gives a token; "captcha" asks for a CAPTCHA until the answer "right" comes with
its token; anything else is a bad password. Loopback only; runs until killed.
"""

import base64
import hashlib
import http.server
import re
import socket
import ssl
import sys
import threading
import urllib.parse
import zlib

STREAM_ID = "zs1"
PASSWORD = "alicepw"
TOKEN = "TOKEN-OK"
HEADER = ("<?xml version='1.0'?><stream:stream from='localhost' id='" + STREAM_ID +
          "' version='1.0' xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams'>")
ELEMENT = re.compile(r"<(\w[\w:-]*)\b[^>]*?(?:/>|>.*?</\1>)", re.S)
OPEN_STREAM = re.compile(r"<stream:stream\b[^>]*>")


class Channel:
    """One client connection: text in and out, optionally through zlib."""

    def __init__(self, sock):
        self.sock = sock
        self.buffer = ""
        self.inflate = None
        self.deflate = None

    def send(self, text):
        data = text.encode()
        if self.deflate:
            data = self.deflate.compress(data) + self.deflate.flush(zlib.Z_SYNC_FLUSH)
        self.sock.sendall(data)

    def compress(self):
        self.inflate = zlib.decompressobj()
        self.deflate = zlib.compressobj()

    def next(self, pattern):
        """The first match of pattern in what came, consumed up to its end."""
        while True:
            m = pattern.search(self.buffer)
            if m:
                self.buffer = self.buffer[m.end():]
                return m
            data = self.sock.recv(4096)
            if not data:
                return None
            if self.inflate:
                data = self.inflate.decompress(data)
            self.buffer += data.decode(errors="replace")


def attr(text, name):
    m = re.search(name + r"=['\"]([^'\"]*)['\"]", text)
    return m.group(1) if m else ""


def serve_stanzas(ch, jid):
    """The read loop after login: roster, ping, anything else ignored."""
    while True:
        m = ch.next(re.compile(ELEMENT.pattern + r"|</stream:stream>", re.S))
        if m is None or m.group(0) == "</stream:stream>":
            return
        text, iq_id = m.group(0), attr(m.group(0), "id")
        if "jabber:iq:roster" in text:
            ch.send(f"<iq type='result' id='{iq_id}' to='{jid}'><query xmlns='jabber:iq:roster'>"
                    "<item jid='bob@localhost' subscription='both'/></query></iq>")
        elif "google:shared-status" in text:
            ch.send(f"<iq type='result' id='{iq_id}' to='{jid}'><query "
                    "xmlns='google:shared-status' version='2'/></iq>")
        elif "urn:xmpp:ping" in text:
            ch.send(f"<iq type='result' id='{iq_id}' from='localhost'/>")


def zlib_client(sock):
    ch = Channel(sock)
    ch.next(OPEN_STREAM)
    ch.send(HEADER + "<stream:features><compression xmlns='http://jabber.org/features/compress'>"
            "<method>zlib</method></compression><auth xmlns='http://jabber.org/features/iq-auth'/>"
            "</stream:features>")
    m = ch.next(ELEMENT)
    if m is None or m.group(1) != "compress":
        return
    ch.send("<compressed xmlns='http://jabber.org/protocol/compress'/>")
    ch.compress()
    ch.next(OPEN_STREAM)
    ch.send(HEADER + "<stream:features><auth xmlns='http://jabber.org/features/iq-auth'/>"
            "</stream:features>")
    m = ch.next(ELEMENT)
    if m is None or attr(m.group(0), "id") != "auth_1":
        return
    ch.send("<iq type='result' id='auth_1'><query xmlns='jabber:iq:auth'><username/><digest/>"
            "<resource/></query></iq>")
    m = ch.next(ELEMENT)
    if m is None:
        return
    digest = re.search(r"<digest>([0-9a-f]+)</digest>", m.group(0))
    want = hashlib.sha1((STREAM_ID + PASSWORD).encode()).hexdigest()
    if not digest or digest.group(1) != want:
        ch.send("<iq type='error' id='auth_2'><error code='401' type='auth'><not-authorized "
                "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>")
        return
    ch.send("<iq type='result' id='auth_2'/>")
    serve_stanzas(ch, "alice@localhost/r")


def google_client(sock):
    ch = Channel(sock)
    ch.next(OPEN_STREAM)
    ch.send(HEADER + "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
            "<mechanism>X-GOOGLE-TOKEN</mechanism></mechanisms></stream:features>")
    m = ch.next(ELEMENT)
    if m is None:
        return
    payload = re.sub(r"<[^>]*>", "", m.group(0))
    parts = base64.b64decode(payload).split(b"\0")
    if "X-GOOGLE-TOKEN" not in m.group(0) or parts[-1] != TOKEN.encode():
        ch.send("<failure xmlns='urn:ietf:params:xml:ns:xmpp-sasl'><not-authorized/></failure>")
        return
    ch.send("<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>")
    ch.next(OPEN_STREAM)
    ch.send(HEADER + "<stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/>"
            "<session xmlns='urn:ietf:params:xml:ns:xmpp-session'/></stream:features>")
    jid = "alice@localhost/r"
    for _ in range(2):
        m = ch.next(ELEMENT)
        if m is None:
            return
        if "xmpp-bind" in m.group(0):
            ch.send(f"<iq type='result' id='{attr(m.group(0), 'id')}'><bind "
                    f"xmlns='urn:ietf:params:xml:ns:xmpp-bind'><jid>{jid}</jid></bind></iq>")
        else:
            ch.send(f"<iq type='result' id='{attr(m.group(0), 'id')}'/>")
    serve_stanzas(ch, jid)


class ClientLogin(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0))).decode()
        form = urllib.parse.parse_qs(body, keep_blank_values=True)
        password = form.get("Passwd", [""])[0]
        answer = form.get("logincaptcha", [None])[0]
        if password == PASSWORD or (password == "captcha" and answer == "right" and
                                    form.get("logintoken", [""])[0] == "CT1"):
            status, reply = 200, f"SID=s\nLSID=l\nAuth={TOKEN}\n"
        elif password == "captcha":
            status, reply = 403, ("Url=https://127.0.0.1/\nError=CaptchaRequired\n"
                                  "CaptchaToken=CT1\nCaptchaUrl=Captcha?ctoken=CT1\n")
        else:
            status, reply = 403, "Error=BadAuthentication\n"
        data = reply.encode()
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


def serve(port, handle, context=None):
    listener = socket.create_server(("127.0.0.1", port))
    while True:
        sock, _ = listener.accept()
        if context:
            try:
                sock = context.wrap_socket(sock, server_side=True)
            except (ssl.SSLError, OSError):
                sock.close()
                continue

        def run(s=sock):
            try:
                handle(s)
            except (OSError, zlib.error, ValueError):
                pass
            finally:
                s.close()
        threading.Thread(target=run, daemon=True).start()


def main(argv):
    if len(argv) == 3 and argv[1] == "zlib":
        serve(int(argv[2]), zlib_client)
    elif len(argv) == 5 and argv[1] == "google":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(f"{argv[4]}/server.crt", f"{argv[4]}/server.key")
        https = http.server.ThreadingHTTPServer(("127.0.0.1", int(argv[3])), ClientLogin)
        https.socket = context.wrap_socket(https.socket, server_side=True)
        threading.Thread(target=https.serve_forever, daemon=True).start()
        serve(int(argv[2]), google_client, context)
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
