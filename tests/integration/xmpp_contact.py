#!/usr/bin/python3
"""A scripted XMPP contact for the integration tests, played by slixmpp.

    xmpp_contact.py JID PASSWORD PORT CA_FILE [SECONDS]

Logs in over STARTTLS to 127.0.0.1:PORT (the server's certificate checked
against CA_FILE) and then speaks line by line, fields separated by tabs,
newlines in a field written as \\n:

  stdin   send  XML               writes one raw stanza
          iq    TAG TYPE TO XML   an iq of TYPE to TO with XML inside; waits
                                  up to 10 s for its answer
          quit
  stdout  ready FULLJID
          presence FROM TYPE SHOW STATUS PRIORITY CAPS_NODE CAPS_EXT
          message  FROM TYPE BODY CHATSTATE ERROR_CONDITION
          iq       TAG result|error|timeout XML_OF_THE_ANSWER
          request  FROM TYPE ID XML    an iq get or set that reached us

Exits when stdin closes, on quit, or after SECONDS (default 120) at most.
"""

import asyncio
import logging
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


def error_condition(xml):
    err = xml.find("{jabber:client}error")
    if err is None:
        return ""
    for child in err:
        if child.tag.startswith("{%s}" % STANZAS) and not child.tag.endswith("}text"):
            return child.tag.split("}", 1)[1]
    return ""


class Contact(slixmpp.ClientXMPP):
    def __init__(self, jid, password):
        super().__init__(jid, password)
        # Subscriptions are the test's to decide.
        self.roster.auto_authorize = None
        self.roster.auto_subscribe = False
        self.add_event_handler("session_start", self.on_start)
        self.register_handler(Callback("any presence", MatchXPath("{jabber:client}presence"),
                                       self.on_presence))
        self.register_handler(Callback("any message", MatchXPath("{jabber:client}message"),
                                       self.on_message))
        self.register_handler(Callback("any iq", MatchXPath("{jabber:client}iq"),
                                       self.on_request))

    async def on_start(self, _):
        self.send_presence()
        out("ready", self.boundjid.full)

    def on_presence(self, p):
        x = p.xml
        caps = x.find("{http://jabber.org/protocol/caps}c")
        out("presence", p["from"], x.get("type", ""), text_of(x, "{jabber:client}show"),
            text_of(x, "{jabber:client}status"), text_of(x, "{jabber:client}priority"),
            caps.get("node", "") if caps is not None else "",
            caps.get("ext", "") if caps is not None else "")

    def on_message(self, m):
        x = m.xml
        state = ""
        for child in x:
            if child.tag.startswith("{%s}" % CHATSTATES):
                state = child.tag.split("}", 1)[1]
                break
        out("message", m["from"], x.get("type", ""), text_of(x, "{jabber:client}body"), state,
            error_condition(x))

    def on_request(self, iq):
        x = iq.xml
        if x.get("type") not in ("get", "set"):
            return
        if x.find("{jabber:iq:roster}query") is not None and iq["from"].bare in ("", self.boundjid.bare):
            return  # our own roster pushes: slixmpp answers them
        out("request", iq["from"], x.get("type", ""), x.get("id", ""),
            ET.tostring(x, encoding="unicode"))

    async def ask(self, tag, kind, to, payload):
        iq = self.make_iq(ito=to, itype=kind)
        iq.append(ET.fromstring(payload))
        try:
            answer = await iq.send(timeout=10)
            out("iq", tag, "result", ET.tostring(answer.xml, encoding="unicode"))
        except IqError as e:
            out("iq", tag, "error", ET.tostring(e.iq.xml, encoding="unicode"))
        except IqTimeout:
            out("iq", tag, "timeout", "")


def main():
    jid, password, port, ca = sys.argv[1:5]
    seconds = float(sys.argv[5]) if len(sys.argv) > 5 else 120.0
    logging.basicConfig(level=logging.ERROR, stream=sys.stderr)
    c = Contact(jid, password)
    c.register_plugin("xep_0030")
    c.register_plugin("xep_0092", {"name": "slixpeer", "version": "1.0"})
    c.register_plugin("xep_0199")
    c.ca_certs = ca
    loop = asyncio.get_event_loop()
    done = asyncio.Event()

    def command(line):
        fields = line.rstrip("\n").split("\t")
        if fields[0] == "send":
            c.send_raw(fields[1])
        elif fields[0] == "iq":
            asyncio.ensure_future(c.ask(*fields[1:5]))
        elif fields[0] == "quit":
            done.set()

    def read_stdin():
        for line in sys.stdin:
            loop.call_soon_threadsafe(command, line)
        loop.call_soon_threadsafe(done.set)

    threading.Thread(target=read_stdin, daemon=True).start()
    c.connect(address=("127.0.0.1", int(port)), force_starttls=True)

    async def run():
        try:
            await asyncio.wait_for(done.wait(), seconds)
        except asyncio.TimeoutError:
            pass
        c.disconnect(wait=2.0)
        await asyncio.sleep(0.2)

    loop.run_until_complete(run())


if __name__ == "__main__":
    main()
