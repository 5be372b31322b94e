#!/usr/bin/python3
"""A scripted XMPP contact for the integration tests, played by slixmpp.

    xmpp_contact.py JID PASSWORD PORT CA_FILE [SECONDS]
    xmpp_contact.py --component JID SECRET PORT [SECONDS]

Logs in over STARTTLS to 127.0.0.1:PORT (the server's certificate checked
against CA_FILE), or joins the server as the external component JID
(XEP-0114, loopback, no TLS), and then speaks line by line, fields
separated by tabs; a backslash, newline or tab inside a field is written as
\\\\, \\n or \\t (both ways):

  stdin   send  XML               writes one raw stanza
          iq    TAG TYPE TO XML [SECONDS]  an iq of TYPE to TO with XML
                                  inside; waits up to SECONDS (10) for its
                                  answer
          ibb-receive             takes the next in-band stream opened to us
                                  and reads it to its close
          socks5-receive          reads the next SOCKS5 bytestream that a
                                  streamhost offer to us set up to its close
          ibb-send JID SID PATH   opens an in-band stream (iq data, block
                                  size 2048) to JID and sends PATH's bytes
          socks5-send JID SID PATH  offers the server's bytestream proxy to
                                  JID, connects to it, activates the stream
                                  and sends PATH's bytes
          serve-registration      (component) answers in-band registration
                                  from now on, as below
          stay                    from now on logs in again whenever the
                                  link drops (a server restart), and then
                                  joins again every room it had joined with
                                  "send", as a real client does
          quit
  stdout  ready FULLJID           (again after each new login)
          stanza   XML            every stanza received, before its line below
          presence FROM TYPE SHOW STATUS PRIORITY CAPS_NODE CAPS_EXT
          message  FROM TYPE BODY CHATSTATE ERROR_CONDITION
          iq       TAG result|error|timeout XML_OF_THE_ANSWER
          request  FROM TYPE ID XML    an iq get or set that reached us
          received ibb|socks5 SHA1_HEX SIZE   a stream read to its end
          sent     ibb|socks5 SID      a stream written and closed
          failed   COMMAND REASON      a stream command that did not succeed
          serving  jabber:iq:register  (component) serve-registration done
          registered FROM USERNAME PASSWORD   (component) a login stored
          unregistered FROM            (component) a login removed

Requests no plugin answers get no automatic error: the test answers them.
After serve-registration the component answers in-band registration as a
gateway does: the old fields "username" and "password" with instructions
(pre-filled and marked registered once the sender has a login); a submit
with both filled is stored, and the component then asks for the sender's
presence and grants its own; one with an empty field is refused with
not-acceptable; a remove forgets the login (item-not-found without one).
The client answers version requests (slixpeer 1.0) and pings, accepts
in-band and SOCKS5 streams, and offers the two-step command "two-steps":
a form with field "first", then (next) a form with field "second", and on
complete the note "first=A second=B"; prev goes back, cancel ends it. The
one-step command "styled" answers with a result form whose fixed fields carry
the client's appearance element ("custom" in "zelvorant:appearance").

Exits when stdin closes, on quit, or after SECONDS (default 120) at most.
"""

import asyncio
import hashlib
import logging
import re
import sys
import threading
import xml.etree.ElementTree as ET

import slixmpp
from slixmpp.exceptions import IqError, IqTimeout
from slixmpp.xmlstream.handler import Callback
from slixmpp.xmlstream.matcher import MatchXPath

CHATSTATES = "http://jabber.org/protocol/chatstates"
STANZAS = "urn:ietf:params:xml:ns:xmpp-stanzas"


def out(*fields):
    line = "\t".join(str(f).replace("\\", "\\\\").replace("\n", "\\n").replace("\t", " ")
                     for f in fields)
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def text_of(xml, tag):
    e = xml.find(tag)
    return e.text or "" if e is not None else ""


def error_condition(xml, ns):
    err = xml.find("{%s}error" % ns)
    if err is None:
        return ""
    for child in err:
        if child.tag.startswith("{%s}" % STANZAS) and not child.tag.endswith("}text"):
            return child.tag.split("}", 1)[1]
    return ""


class Speaker:
    """What the client and the component share: the line protocol."""

    def listen(self):
        self.add_filter("in", self.on_stanza)
        self.add_event_handler("session_start", self.on_start)
        ns = self.default_ns
        self.register_handler(Callback("any presence", MatchXPath("{%s}presence" % ns),
                                       self.on_presence))
        self.register_handler(Callback("any message", MatchXPath("{%s}message" % ns),
                                       self.on_message))
        self.register_handler(Callback("any iq", MatchXPath("{%s}iq" % ns), self.on_request))

    def on_stanza(self, stanza):
        out("stanza", str(stanza))
        return stanza

    async def on_start(self, _):
        if not self.is_component:
            self.send_presence()
        out("ready", self.boundjid.full)

    def on_presence(self, p):
        x, ns = p.xml, self.default_ns
        caps = x.find("{http://jabber.org/protocol/caps}c")
        out("presence", p["from"], x.get("type", ""), text_of(x, "{%s}show" % ns),
            text_of(x, "{%s}status" % ns), text_of(x, "{%s}priority" % ns),
            caps.get("node", "") if caps is not None else "",
            caps.get("ext", "") if caps is not None else "")

    def on_message(self, m):
        x, ns = m.xml, self.default_ns
        state = ""
        for child in x:
            if child.tag.startswith("{%s}" % CHATSTATES):
                state = child.tag.split("}", 1)[1]
                break
        out("message", m["from"], x.get("type", ""), text_of(x, "{%s}body" % ns), state,
            error_condition(x, ns))

    def on_request(self, iq):
        x = iq.xml
        if x.get("type") not in ("get", "set"):
            return
        if x.find("{jabber:iq:roster}query") is not None and \
                iq["from"].bare in ("", self.boundjid.bare):
            return  # our own roster pushes: slixmpp answers them
        out("request", iq["from"], x.get("type", ""), x.get("id", ""),
            ET.tostring(x, encoding="unicode"))

    async def ask(self, tag, kind, to, payload, seconds="10"):
        iq = self.make_iq(ito=to, itype=kind)
        iq.append(ET.fromstring(payload))
        try:
            answer = await iq.send(timeout=float(seconds))
            out("iq", tag, "result", ET.tostring(answer.xml, encoding="unicode"))
        except IqError as e:
            out("iq", tag, "error", ET.tostring(e.iq.xml, encoding="unicode"))
        except IqTimeout:
            out("iq", tag, "timeout", "")


    async def stream_command(self, fields):
        try:
            kind = fields[0]
            if kind == "ibb-receive":
                stream = await asyncio.wait_for(self.ibb_streams.get(), WAIT_SECONDS)
                data = await stream.gather(timeout=WAIT_SECONDS)
                out("received", "ibb", hashlib.sha1(data).hexdigest(), len(data))
            elif kind == "socks5-receive":
                await asyncio.wait_for(self.socks_closed.wait(), WAIT_SECONDS)
                self.socks_closed.clear()
                data, self.socks_data = self.socks_data, b""
                out("received", "socks5", hashlib.sha1(data).hexdigest(), len(data))
            elif kind == "ibb-send":
                to, sid, path = fields[1:4]
                with open(path, "rb") as f:
                    data = f.read()
                stream = await self.plugin["xep_0047"].open_stream(
                    to, block_size=2048, sid=sid, timeout=WAIT_SECONDS)
                await stream.sendall(data, timeout=WAIT_SECONDS)
                await stream.close(timeout=WAIT_SECONDS)
                out("sent", "ibb", sid)
            elif kind == "socks5-send":
                to, sid, path = fields[1:4]
                with open(path, "rb") as f:
                    data = f.read()
                sock = await asyncio.wait_for(
                    self.plugin["xep_0065"].handshake(to, sid=sid, timeout=WAIT_SECONDS),
                    WAIT_SECONDS)
                if sock is None:
                    raise RuntimeError("no bytestream")
                for at in range(0, len(data), 4096):
                    await sock.write(data[at:at + 4096])
                sock.transport.close()  # after what is buffered has gone
                out("sent", "socks5", sid)
        except Exception as e:  # noqa: BLE001 - any failure is reported
            out("failed", fields[0], repr(e))

    def on_socks_data(self, data):
        self.socks_data += data

    def take_streams(self):
        self.ibb_streams = asyncio.Queue()
        self.socks_data = b""
        self.socks_closed = asyncio.Event()
        self.add_event_handler("ibb_stream_start", self.ibb_streams.put_nowait)
        self.add_event_handler("socks5_data", self.on_socks_data)
        self.add_event_handler("socks5_closed", lambda _: self.socks_closed.set())


class Contact(Speaker, slixmpp.ClientXMPP):
    def __init__(self, jid, password):
        slixmpp.ClientXMPP.__init__(self, jid, password)
        # Subscriptions are the test's to decide.
        self.roster.auto_authorize = None
        self.roster.auto_subscribe = False
        self.listen()
        self.add_event_handler("session_start", self.offer_command)
        self.stay = False
        self.quitting = False
        self.rooms = {}  # room JID -> the join presence last sent to it
        self.add_event_handler("disconnected", self.on_disconnected)
        self.add_event_handler("connection_failed", self.on_connection_failed)
        self.add_event_handler("session_start", self.rejoin_rooms)

    def note_sent(self, raw):
        """Keeps the rooms joined (presence with the MUC element) and left."""
        try:
            x = ET.fromstring(raw)
        except ET.ParseError:
            return
        room = x.get("to", "").split("/", 1)[0]
        if x.tag != "presence" or not room:
            return
        if x.get("type") == "unavailable":
            self.rooms.pop(room, None)
        elif x.find("{http://jabber.org/protocol/muc}x") is not None:
            self.rooms[room] = raw

    def on_disconnected(self, _):
        if self.stay and not self.quitting:
            # After the library's own handlers of the event, as its
            # reconnect does.
            self.loop.call_soon(self.connect_again)

    def connect_again(self):
        if self.stay and not self.quitting and self.transport is None:
            self.connect(address=self.address_given, force_starttls=True)

    async def keep_connected(self):
        """While staying, a link that is down with no attempt under way
        (one the library gave up or lost) is tried again every second."""
        while not self.quitting:
            await asyncio.sleep(1)
            attempt = self._current_connection_attempt
            if self.stay and (attempt is None or attempt.done()):
                self.connect_again()

    def on_connection_failed(self, _):
        # A server coming back is tried every second, not on slixmpp's
        # growing wait.
        if self.stay:
            self._connect_loop_wait = 0

    async def rejoin_rooms(self, _):
        if self.stay:
            for raw in self.rooms.values():
                self.send_raw(raw)

    async def offer_command(self, _):
        self.plugin["xep_0050"].add_command(node="two-steps", name="Two steps",
                                            handler=self.command_first)
        self.plugin["xep_0050"].add_command(node="styled", name="Styled",
                                            handler=self.command_styled)

    # (attributes of the field's appearance element or None, its text); the
    # form's own element colours the page.
    STYLED = [
        ({"font_size": "large", "font_style": "bold", "color": "0x2255BB"}, "Welcome"),
        ({"align": "left"}, "Plain *bold* and _italic_ words, www.example.org."),
        ({"align": "right", "font_size": "small", "font_style": "italic"}, "Right, small"),
        ({"collapse_text": "3"}, "\n".join("Line %d" % i for i in range(1, 11))),
        ({"collapse_text": "3"}, "Pay at https://pay.example/now\n2\n3\n4\n5"),
        ({"custom_parse": "no", "align": "left"}, "Kept *as* typed http://x.example"),
        (None, "Without the element *stars* www.y.example"),
    ]

    def command_styled(self, _iq, session):
        form = self.plugin["xep_0004"].make_form("result", "Styled")
        ET.SubElement(form.xml, "{zelvorant:appearance}custom", {"bg_color_unsel": "0xFFF8E0"})
        for attributes, text in self.STYLED:
            field = form.add_field(ftype="fixed", value=text)
            if attributes is not None:
                ET.SubElement(field.xml, "{zelvorant:appearance}custom", attributes)
        wrong = form.add_field(ftype="fixed", value="Wrong namespace")
        ET.SubElement(wrong.xml, "{zelvorant:appearances}custom", {"align": "left"})
        session["payload"] = form
        session["has_next"] = False
        session["next"] = None
        return session

    def form(self, var):
        form = self.plugin["xep_0004"].make_form("form", "Step " + var)
        form.add_field(var=var, ftype="text-single", label=var)
        return form

    def command_first(self, _iq, session):
        session["payload"] = self.form("first")
        session["has_next"] = True
        session["next"] = self.command_second
        session["cancel"] = lambda *_: None
        return session

    def command_second(self, payload, session):
        session["first"] = payload.get_values().get("first", "")
        session["payload"] = self.form("second")
        session["has_next"] = False
        session["allow_prev"] = True
        session["prev"] = self.command_first_again
        session["next"] = self.command_done
        return session

    def command_first_again(self, _payload, session):
        return self.command_first(None, session)

    def command_done(self, payload, session):
        second = payload.get_values().get("second", "") if payload else ""
        session["payload"] = None
        session["next"] = None
        session["notes"] = [("info", "first=%s second=%s" % (session.get("first", ""), second))]
        return session


class Component(Speaker, slixmpp.ComponentXMPP):
    def __init__(self, jid, secret, port):
        slixmpp.ComponentXMPP.__init__(self, jid, secret, "127.0.0.1", port)
        # Its addresses stand for contacts whose presence the test sends:
        # a probe is left unanswered, as by a contact that is offline. The
        # library's own answer, "unsubscribed" from every address without a
        # subscription of its own, would make the server rewrite the user's
        # roster once per contact at each login of the user.
        self.del_event_handler("presence_probe", self._handle_probe)
        self.listen()

    def serve_registration(self):
        self.register_plugin("xep_0077", {"form_instructions": "Your network login"})
        self.add_event_handler("user_register", self.on_registered)
        self.add_event_handler("user_unregister", self.on_unregistered)
        self.add_event_handler("presence_subscribe", self.on_subscribe)
        out("serving", "jabber:iq:register")

    def on_subscribe(self, p):
        """A gateway lets its users see its own presence."""
        if not p["to"].user:
            self.send_presence(pto=p["from"].bare, pfrom=self.boundjid.bare, ptype="subscribed")

    def on_registered(self, iq):
        """A gateway that took a login asks for the user's presence."""
        register = iq["register"]
        out("registered", iq["from"].bare, register["username"], register["password"])
        self.send_presence(pto=iq["from"].bare, pfrom=self.boundjid.bare, ptype="subscribe")

    def on_unregistered(self, iq):
        out("unregistered", iq["from"].bare)


WAIT_SECONDS = 30


def main():
    args = sys.argv[1:]
    logging.basicConfig(level=logging.ERROR, stream=sys.stderr)
    if args and args[0] == "--component":
        jid, secret, port = args[1:4]
        seconds = float(args[4]) if len(args) > 4 else 120.0
        c = Component(jid, secret, int(port))
        c.register_plugin("xep_0030")
    else:
        jid, password, port, ca = args[0:4]
        seconds = float(args[4]) if len(args) > 4 else 120.0
        c = Contact(jid, password)
        c.register_plugin("xep_0030")
        c.register_plugin("xep_0092", {"name": "slixpeer", "version": "1.0"})
        c.register_plugin("xep_0199")
        c.register_plugin("xep_0004")
        c.register_plugin("xep_0050")
        c.register_plugin("xep_0047", {"auto_accept": True})
        c.register_plugin("xep_0065", {"auto_accept": True})
        c.take_streams()
        c.ca_certs = ca
    loop = asyncio.get_event_loop()
    done = asyncio.Event()

    def unescape_field(text):
        return re.sub(r"\\(.)", lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), text)

    def command(line):
        fields = [unescape_field(f) for f in line.rstrip("\n").split("\t")]
        if fields[0] == "send":
            c.send_raw(fields[1])
            if not c.is_component:
                c.note_sent(fields[1])
        elif fields[0] == "stay":
            if not c.stay:
                asyncio.ensure_future(c.keep_connected())
            c.stay = True
        elif fields[0] == "iq":
            asyncio.ensure_future(c.ask(*fields[1:6]))
        elif fields[0] in ("ibb-receive", "socks5-receive", "ibb-send", "socks5-send"):
            asyncio.ensure_future(c.stream_command(fields))
        elif fields[0] == "serve-registration" and c.is_component:
            c.serve_registration()
        elif fields[0] == "quit":
            done.set()

    def read_stdin():
        for line in sys.stdin:
            loop.call_soon_threadsafe(command, line)
        loop.call_soon_threadsafe(done.set)

    threading.Thread(target=read_stdin, daemon=True).start()
    if c.is_component:
        c.connect()
    else:
        c.address_given = ("127.0.0.1", int(port))
        c.connect(address=c.address_given, force_starttls=True)

    async def run():
        try:
            await asyncio.wait_for(done.wait(), seconds)
        except asyncio.TimeoutError:
            pass
        c.quitting = True
        # Ends once the server has closed the stream, or the wait is over
        # and the connection is dropped.
        try:
            await asyncio.wait_for(c.disconnect(wait=2.0), 5)
        except asyncio.TimeoutError:
            pass

    loop.run_until_complete(run())


if __name__ == "__main__":
    main()
