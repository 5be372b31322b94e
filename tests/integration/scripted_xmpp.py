#!/usr/bin/python3
"""Scripted XMPP servers for login paths that no real test server offers.

    scripted_xmpp.py zlib PORT             plain TCP, no TLS; offers zlib compression
                                           before login (taken or not), then only
                                           legacy iq:auth with digest
    scripted_xmpp.py google PORT HTTPS PKI direct TLS; offers only X-GOOGLE-TOKEN, and
                                           an HTTPS ClientLogin stand-in on HTTPS
    scripted_xmpp.py scram PORT            plain TCP; offers only SCRAM-SHA-1 (no STARTTLS,
                                           no legacy login)
    scripted_xmpp.py bosh PORT             HTTP binding on http://127.0.0.1:PORT/FAILURE: the
                                           legacy login with digest, then roster and ping
                                           answers and polls held up to 15 s; a request
                                           that carries a <message> fails as FAILURE
                                           says: 404, terminate, garbage or close; with
                                           FAILURE malformed, the answer to the initial
                                           presence of each session holds a stanza that
                                           is not well-formed, and each login is written to
                                           stanzas.log as "login"; a terminate body is
                                           answered at once and written there too
    scripted_xmpp.py silent PORT           takes the connection, reads, never answers
    scripted_xmpp.py unanswered PORT       plain TCP; offers only the legacy login, then
                                           never answers its first question
    scripted_xmpp.py digest-KIND PORT      plain TCP; offers only DIGEST-MD5, as KIND says:
                                           good (a server that proves itself, then
                                           bind, session and the read loop),
                                           bignonce (a first challenge with a 1 MiB
                                           nonce), noalgorithm, md5 (no algorithm or
                                           algorithm=md5), wrongrspauth, norspauth
                                           (success without rspauth), twicerspauth,
                                           garbledrspauth; every SASL element the
                                           client sends is written to stanzas.log
    scripted_xmpp.py malformed PORT        as zlib, and after the initial presence of each
                                           session, a stanza that is not well-formed; each
                                           login is written to stanzas.log as "login"
    scripted_xmpp.py oversize PORT         as zlib, and after the initial presence of
                                           each session, as a server delivers what it
                                           stored, two messages from bob: one whose body is
                                           4 MiB and 16 characters long (over the
                                           client's stanza limit), then a small one;
                                           each login is written to stanzas.log as
                                           "login"

Account alice/alicepw; roster with bob@localhost. ClientLogin answers: alicepw
gives a token; "captcha" asks for a CAPTCHA until the answer "right" comes with
its token; anything else is a bad password. Loopback only; runs until killed.

After login both keep the account's shared status (google:shared-status,
version 2): a get answers it, a set replaces it. Every stanza the client sends
then is written to stanzas.log in the working folder, one a line ("in " and the
stanza), and after each shared-status set or push the state the server now
holds ("state show=S|status=T|default=A;B|dnd=C|invisible=false"). Two stanzas
in the namespace zel:test:control steer the server from the test:
    <iq type='set'><push xmlns='zel:test:control' [from='JID']><query .../></push></iq>
        pushes the query to the client as an iq set with id pushN, from JID
        (no sender when absent), and takes it as the new state;
    <iq type='get' id='I'><sync xmlns='zel:test:control'/></iq>
        answers with <message from='localhost'><body>synced I</body></message>
        once everything before it is in the log.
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
import xml.etree.ElementTree as ET
import zlib
from xml.sax.saxutils import escape, quoteattr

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


JOURNAL = "stanzas.log"
journal_lock = threading.Lock()


def journal(line):
    with journal_lock, open(JOURNAL, "a", encoding="utf-8") as f:
        f.write(line.replace("\n", " ") + "\n")


class SharedStatus:
    """The account's status as the service shares it between its clients."""

    def __init__(self):
        self.status, self.show, self.invisible = "Out to lunch", "dnd", "false"
        self.lists = {"default": ["Working", "Tea & <biscuits>"], "dnd": ["Busy"]}

    def query(self):
        lists = "".join(f"<status-list show='{show}'>" +
                        "".join(f"<status>{escape(s)}</status>" for s in entries) +
                        "</status-list>" for show, entries in self.lists.items())
        return (f"<query xmlns='google:shared-status' version='2'><status>{escape(self.status)}"
                f"</status><show>{self.show}</show>{lists}<invisible value='{self.invisible}'/>"
                "</query>")

    def apply(self, query):
        """Takes the state from a query element's text (a set or a push)."""
        ns = "{google:shared-status}"
        q = ET.fromstring(query)
        self.status = q.findtext(ns + "status", "")
        self.show = q.findtext(ns + "show", "")
        self.lists = {"default": [], "dnd": []}
        for entries in q.findall(ns + "status-list"):
            self.lists[entries.get("show")] = [s.text or "" for s in entries]
        invisible = q.find(ns + "invisible")
        self.invisible = invisible.get("value") if invisible is not None else ""
        journal(f"state show={self.show}|status={self.status}|"
                f"default={';'.join(self.lists.get('default', []))}|"
                f"dnd={';'.join(self.lists.get('dnd', []))}|invisible={self.invisible}")


QUERY = re.compile(r"<query\b.*</query>", re.S)


def serve_stanzas(ch, jid, offline=()):
    """The read loop after login: roster, initial presence (followed by the
    offline stanzas), shared status, ping, the test's control stanzas;
    anything else ignored."""
    shared = SharedStatus()
    pushes = 0
    while True:
        m = ch.next(re.compile(ELEMENT.pattern + r"|</stream:stream>", re.S))
        if m is None or m.group(0) == "</stream:stream>":
            return
        text, iq_id = m.group(0), attr(m.group(0), "id")
        journal("in " + text)
        if "zel:test:control" in text and "<push" in text:
            pushes += 1
            sender = re.search(r"<push\b[^>]*?\bfrom=(['\"])(.*?)\1", text)
            query = QUERY.search(text).group(0)
            ch.send(f"<iq type='set' id='push{pushes}' to='{jid}'" +
                    (f" from={quoteattr(sender.group(2))}" if sender else "") + f">{query}</iq>")
            shared.apply(query)
        elif "zel:test:control" in text:
            ch.send(f"<message from='localhost' to='{jid}' type='chat'><body>synced "
                    f"{escape(iq_id)}</body></message>")
        elif "jabber:iq:roster" in text:
            ch.send(f"<iq type='result' id='{iq_id}' to='{jid}'><query xmlns='jabber:iq:roster'>"
                    "<item jid='bob@localhost' subscription='both'/></query></iq>")
        elif "google:shared-status" in text and attr(text, "type") == "set":
            shared.apply(QUERY.search(text).group(0))
            ch.send(f"<iq type='result' id='{iq_id}' to='{jid}'/>")
        elif "google:shared-status" in text:
            ch.send(f"<iq type='result' id='{iq_id}' to='{jid}'>{shared.query()}</iq>")
        elif m.group(1) == "presence" and not attr(text, "to") and not attr(text, "type"):
            for stanza in offline:
                ch.send(stanza)
            offline = ()
        elif "urn:xmpp:ping" in text:
            ch.send(f"<iq type='result' id='{iq_id}' from='localhost'/>")


OVERSIZE = [f"<message from='bob@localhost/r' to='alice@localhost' type='chat'><body>{body}"
            "</body></message>" for body in ("x" * (4 * 1024 * 1024 + 16), "after the large one")]
# Its tags do not nest.
MALFORMED = ["<message from='bob@localhost/r' to='alice@localhost' type='chat'><body>broken"
             "</wrong></message>"]


def zlib_client(sock, offline=None):
    ch = Channel(sock)
    ch.next(OPEN_STREAM)
    ch.send(HEADER + "<stream:features><compression xmlns='http://jabber.org/features/compress'>"
            "<method>zlib</method></compression><auth xmlns='http://jabber.org/features/iq-auth'/>"
            "</stream:features>")
    m = ch.next(ELEMENT)
    if m is not None and m.group(1) == "compress":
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
    if offline is not None:
        journal("login")
    serve_stanzas(ch, "alice@localhost/r", offline or ())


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


def silent_client(sock):
    while sock.recv(4096):
        pass


def scram_client(sock):
    ch = Channel(sock)
    ch.next(OPEN_STREAM)
    ch.send(HEADER + "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
            "<mechanism>SCRAM-SHA-1</mechanism></mechanisms></stream:features>")
    silent_client(sock)

SASL = "urn:ietf:params:xml:ns:xmpp-sasl"
DIGEST_KINDS = ("good", "bignonce", "noalgorithm", "md5", "wrongrspauth", "norspauth",
                "twicerspauth", "garbledrspauth")
DIRECTIVE = re.compile(r'([\w-]+)=("(?:[^"\\]|\\.)*"|[^,]*)')


def sasl(name, text):
    return f"<{name} xmlns='{SASL}'>{base64.b64encode(text.encode()).decode()}</{name}>"


def digest(response, a2_prefix):
    """The response value (a2_prefix "AUTHENTICATE:") or rspauth (":") of
    RFC 2831 for the directives of a client's response."""
    d = {k: v[1:-1] if v.startswith('"') else v for k, v in DIRECTIVE.findall(response)}
    x = hashlib.md5(f"{d.get('username')}:{d.get('realm')}:{PASSWORD}".encode()).digest()
    a1 = x + f":{d.get('nonce')}:{d.get('cnonce')}".encode()
    a2 = f"{a2_prefix}{d.get('digest-uri')}"

    def hexmd5(b):
        return hashlib.md5(b if isinstance(b, bytes) else b.encode()).hexdigest()
    return d.get("response"), hexmd5(f"{hexmd5(a1)}:{d.get('nonce')}:{d.get('nc')}:"
                                     f"{d.get('cnonce')}:{d.get('qop')}:{hexmd5(a2)}")


def digest_client(sock, kind):
    ch = Channel(sock)
    ch.next(OPEN_STREAM)
    ch.send(HEADER + f"<stream:features><mechanisms xmlns='{SASL}'><mechanism>DIGEST-MD5"
            "</mechanism></mechanisms></stream:features>")
    nonce = "n" * (1 << 20) if kind == "bignonce" else "OA6MG9tEQGm2hh"
    challenge = f'realm="localhost",nonce="{nonce}",qop="auth",charset=utf-8'
    if kind == "md5":
        challenge += ",algorithm=md5"
    elif kind != "noalgorithm":
        challenge += ",algorithm=md5-sess"
    steps = 0
    while True:
        m = ch.next(ELEMENT)
        if m is None:
            return
        journal("in " + m.group(0))
        if m.group(1) == "auth":
            ch.send(sasl("challenge", challenge))
        elif m.group(1) == "response" and steps == 0:
            steps = 1
            text = base64.b64decode(re.sub(r"<[^>]*>", "", m.group(0))).decode()
            sent, expected = digest(text, "AUTHENTICATE:")
            if sent != expected:
                ch.send(f"<failure xmlns='{SASL}'><not-authorized/></failure>")
                return
            proof = digest(text, ":")[1]
            if kind == "norspauth":
                ch.send(f"<success xmlns='{SASL}'/>")
                break
            ch.send(sasl("challenge", {"good": f"rspauth={proof}",
                                       "wrongrspauth": "rspauth=" + "0" * 32,
                                       "twicerspauth": f"rspauth={proof},rspauth={proof}",
                                       "garbledrspauth": f'rspauth="{proof}'}[kind]))
        elif m.group(1) == "response":
            ch.send(f"<success xmlns='{SASL}'/>")
            break
        else:
            silent_client(sock)
            return
    if ch.next(OPEN_STREAM) is None:
        return
    ch.send(HEADER + "<stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/><session "
            "xmlns='urn:ietf:params:xml:ns:xmpp-session'/></stream:features>")
    jid = "alice@localhost/r"
    for answer in (f"<bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><jid>{jid}</jid></bind>", ""):
        m = ch.next(ELEMENT)
        if m is None:
            return
        ch.send(f"<iq type='result' id='{attr(m.group(0), 'id')}'>{answer}</iq>")
    serve_stanzas(ch, jid)


def unanswered_client(sock):
    ch = Channel(sock)
    ch.next(OPEN_STREAM)
    ch.send(HEADER + "<stream:features><auth xmlns='http://jabber.org/features/iq-auth'/>"
            "</stream:features>")
    silent_client(sock)


class BoshSession:
    """What one HTTP binding session has for the client, and who waits for it."""

    def __init__(self, sid):
        self.sid = sid
        self.pending = []
        self.changed = threading.Condition()


BOSH_SESSIONS = {}
BOSH_LOCK = threading.Lock()
BOSH_NS = "http://jabber.org/protocol/httpbind"


class BoshManager(http.server.BaseHTTPRequestHandler):
    def answer(self, status, text):
        data = text.encode()
        self.send_response(status)
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0))).decode()
        failure = self.path.strip("/")
        sid = attr(body[:body.find(">")], "sid")
        if not sid:
            with BOSH_LOCK:
                sid = f"bs{len(BOSH_SESSIONS) + 1}"
                BOSH_SESSIONS[sid] = BoshSession(sid)
            self.answer(200, f"<body xmlns='{BOSH_NS}' sid='{sid}' wait='15' hold='1' "
                        "requests='2' xmlns:stream='http://etherx.jabber.org/streams'>"
                        "<stream:features><auth xmlns='http://jabber.org/features/iq-auth'/>"
                        "</stream:features></body>")
            return
        session = BOSH_SESSIONS.get(sid)
        if session is None:
            self.answer(404, "no such session")
            return
        if "type='terminate'" in body[:body.find(">")]:
            journal("in " + body)
            self.answer(200, f"<body xmlns='{BOSH_NS}' type='terminate'/>")
            return
        replies = []
        for m in ELEMENT.finditer(body[body.find(">") + 1:]):
            text, iq_id = m.group(0), attr(m.group(0), "id")
            if m.group(1) == "message":
                if failure == "404":
                    self.answer(404, "not found")
                elif failure == "terminate":
                    self.answer(200, f"<body xmlns='{BOSH_NS}' type='terminate' "
                                "condition='item-not-found'/>")
                elif failure == "garbage":
                    self.answer(200, "garbage")
                else:
                    self.close_connection = True
                    self.connection.shutdown(socket.SHUT_RDWR)
                return
            if iq_id == "auth_1":
                replies.append("<iq type='result' id='auth_1'><query xmlns='jabber:iq:auth'>"
                               "<username/><digest/><resource/></query></iq>")
            elif iq_id == "auth_2":
                digest = re.search(r"<digest>([0-9a-f]+)</digest>", text)
                ok = digest and digest.group(1) == hashlib.sha1((sid + PASSWORD).encode()).hexdigest()
                replies.append(f"<iq type='{'result' if ok else 'error'}' id='auth_2'/>")
                if ok and failure == "malformed":
                    journal("login")
            elif (failure == "malformed" and m.group(1) == "presence" and
                  not attr(text, "to") and not attr(text, "type")):
                replies += MALFORMED
            elif "jabber:iq:roster" in text:
                replies.append(f"<iq type='result' id='{iq_id}'><query xmlns='jabber:iq:roster'>"
                               "<item jid='bob@localhost' subscription='both'/></query></iq>")
            elif m.group(1) == "iq" and attr(text, "type") == "get":
                replies.append(f"<iq type='result' id='{iq_id}' from='localhost'/>")
        with session.changed:
            session.pending += replies
            # A new request returns the one held before it.
            session.changed.notify_all()
            if not session.pending:
                session.changed.wait(15)
            out, session.pending = "".join(session.pending), []
        self.answer(200, f"<body xmlns='{BOSH_NS}'>{out}</body>")

    def log_message(self, *args):
        pass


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
            except (OSError, zlib.error, ValueError, ET.ParseError, AttributeError):
                pass
            finally:
                s.close()
        threading.Thread(target=run, daemon=True).start()


def main(argv):
    modes = {"zlib": zlib_client, "silent": silent_client, "unanswered": unanswered_client,
             "scram": scram_client, "oversize": lambda sock: zlib_client(sock, OVERSIZE),
             "malformed": lambda sock: zlib_client(sock, MALFORMED)}
    modes.update({f"digest-{kind}": lambda sock, k=kind: digest_client(sock, k)
                  for kind in DIGEST_KINDS})
    if len(argv) == 3 and argv[1] in modes:
        serve(int(argv[2]), modes[argv[1]])
    elif len(argv) == 3 and argv[1] == "bosh":
        http.server.ThreadingHTTPServer(("127.0.0.1", int(argv[2])), BoshManager).serve_forever()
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
