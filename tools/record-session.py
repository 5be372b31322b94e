#!/usr/bin/python3
"""Records what a real XMPP server sends to a client, for the stanza reader's tests.

    tools/record-session.py OUT_DIR

Starts a throwaway prosody and ejabberd (tests/integration/peers.py), logs in
as alice over plain TCP (SASL PLAIN, restart, bind, session), fetches the
roster, a vCard and the server's items, joins a room, and has bob send alice
messages and presences whose texts and attributes hold characters that XML
readers get wrong ('>' and '/>' inside attribute values, line breaks and tabs,
entities, text beyond U+FFFF). Every byte the server sent to alice is written
to OUT_DIR/<server>-session.xml.
"""

import base64
import os
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PEERS = os.path.join(HERE, "..", "tests", "integration", "peers.py")

HEADER = ("<?xml version='1.0'?><stream:stream to='localhost' xmlns='jabber:client' "
          "xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>")


class Conn:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.received = b""

    def send(self, text):
        self.sock.sendall(text.encode("utf-8"))

    def until(self, marker, seconds=5):
        """Reads until marker has arrived (after what was seen before)."""
        start = len(self.received)
        deadline = time.time() + seconds
        while marker.encode() not in self.received[start:] and time.time() < deadline:
            try:
                d = self.sock.recv(65536)
            except socket.timeout:
                continue
            if not d:
                break
            self.received += d
        if marker.encode() not in self.received[start:]:
            raise RuntimeError(f"no {marker!r} within {seconds}s")

    def drain(self, seconds=0.5):
        self.sock.settimeout(0.1)
        deadline = time.time() + seconds
        while time.time() < deadline:
            try:
                d = self.sock.recv(65536)
                if not d:
                    break
                self.received += d
            except socket.timeout:
                pass
        self.sock.settimeout(5)


def login(port, user, password, resource):
    c = Conn(port)
    c.send(HEADER)
    c.until("</stream:features>")
    token = base64.b64encode(f"\0{user}\0{password}".encode()).decode()
    c.send(f"<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>{token}</auth>")
    c.until("success")
    c.send(HEADER)
    c.until("</stream:features>")
    c.send("<iq type='set' id='bind1'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>"
           f"<resource>{resource}</resource></bind></iq>")
    c.until("bind1")
    c.send("<iq type='set' id='sess1'><session xmlns='urn:ietf:params:xml:ns:xmpp-session'/></iq>")
    c.until("sess1")
    return c


def script(port):
    alice = login(port, "alice", "alicepw", "rec")
    bob = login(port, "bob", "bobpw", "peer")
    # Mutual subscription so that presences flow.
    for a, b, name in ((alice, "bob", "Bob <the builder>"), (bob, "alice", "Alice & co")):
        a.send(f"<iq type='set' id='r-{b}'><query xmlns='jabber:iq:roster'>"
               f"<item jid='{b}@localhost' name='{name.replace('&', '&amp;').replace('<', '&lt;')}'>"
               "<group>Friends</group></item></query></iq>")
        a.send(f"<presence to='{b}@localhost' type='subscribe'/>")
    alice.drain(0.5)
    bob.drain(0.5)
    for a, b in ((alice, "bob"), (bob, "alice")):
        a.send(f"<presence to='{b}@localhost' type='subscribed'/>")
    alice.send("<iq type='get' id='roster1'><query xmlns='jabber:iq:roster'/></iq>")
    alice.until("roster1")
    alice.send("<presence><show>chat</show><status>ready &amp; waiting</status>"
               "<priority>5</priority></presence>")
    bob.send("<presence><status>line one\nline\ttwo &lt;3</status><priority>1</priority>"
             "<c xmlns='http://jabber.org/protocol/caps' hash='sha-1' node='x' ver='a/b+c='/>"
             "</presence>")
    alice.drain(0.8)
    alice.send("<iq type='get' id='disco1' to='localhost'>"
               "<query xmlns='http://jabber.org/protocol/disco#items'/></iq>")
    alice.until("disco1")
    alice.send("<iq type='get' id='vc1' to='bob@localhost'><vCard xmlns='vcard-temp'/></iq>")
    alice.until("vc1")
    # Ids that a peer chooses itself, with '>' and '/>' inside attribute values.
    bodies = [
        ("a>b", "plain & simple <b>not a tag</b>"),
        ("x/>y", "emoji \U0001F600 and \u00e9\u00e8 and \u4e2d\u6587"),
        ("q'\"q", "multi\nline\n\ttext"),
    ]
    for msg_id, body in bodies:
        esc_id = msg_id.replace("&", "&amp;").replace("'", "&apos;").replace('"', "&quot;")
        esc_body = body.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
        bob.send(f"<message to='alice@localhost/rec' type='chat' id='{esc_id}'>"
                 f"<body>{esc_body}</body><active xmlns='http://jabber.org/protocol/chatstates'/>"
                 "</message>")
    alice.drain(0.8)
    alice.send("<presence to='lounge@conference.localhost/alice'>"
               "<x xmlns='http://jabber.org/protocol/muc'/></presence>")
    alice.drain(1.0)
    bob.send("<presence to='lounge@conference.localhost/b&gt;ob'>"
             "<x xmlns='http://jabber.org/protocol/muc'/></presence>")
    bob.drain(0.5)
    bob.send("<message to='lounge@conference.localhost' type='groupchat'>"
             "<body>hello room &amp; all</body></message>")
    alice.drain(1.0)
    alice.send("<iq type='get' id='ping1' to='localhost'><ping xmlns='urn:xmpp:ping'/></iq>")
    alice.until("ping1")
    alice.send("</stream:stream>")
    alice.drain(1.0)
    bob.send("</stream:stream>")
    return alice.received


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    for kind in ("prosody", "ejabberd"):
        with tempfile.TemporaryDirectory() as d:
            started = subprocess.run(["/usr/bin/python3", PEERS, "start", kind, d],
                                     capture_output=True, text=True, timeout=120)
            if started.returncode != 0:
                print(started.stderr, file=sys.stderr)
                return 1
            values = dict(line.split("=", 1) for line in started.stdout.splitlines())
            try:
                data = script(int(values["c2s_port"]))
            finally:
                subprocess.run(["/usr/bin/python3", PEERS, "stop", d], timeout=60)
        with open(os.path.join(out_dir, f"{kind}-session.xml"), "wb") as f:
            f.write(data)
        print(f"{kind}: {len(data)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
