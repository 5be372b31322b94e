#!/usr/bin/python3
"""A second XMPP client for the integration tests, driven by a list of steps.

    xmpp_peer.py PORT CA_FILE JID PASSWORD STEP...

It logs in over STARTTLS on 127.0.0.1:PORT (trusting CA_FILE), sends an
available presence, answers version requests (peer 1.0 linux) and runs the
steps in order:

    send:XML        writes the raw stanza text
    wait:TEXT       waits (up to 30 s) for a received stanza containing TEXT;
                    "{1}", "{2}".. in later steps stand for the id attribute
                    of the stanzas matched by the 1st, 2nd.. wait
    file:PATH       "{file}" in the later steps becomes PATH's bytes in Base64
    ibb-receive     takes the next in-band stream opened to us, reads it to
                    its close and prints "sha1=HEX" of what arrived
    socks5-receive  reads the SOCKS5 bytestream that a streamhost offer to us
                    set up (slixmpp connects and confirms it) to its close
                    and prints "sha1=HEX" of what arrived
    ibb-send:JID|SID|PATH  opens an in-band stream (iq data, block size
                    2048) to JID and sends PATH's bytes, then closes it

Requests that no step expects get no automatic error answer, so a step
can answer them itself.

Every stanza received is printed as one line "< XML"; a step that fails
prints "FAILED step" and the program exits 1. Loopback only.
"""

import asyncio
import base64
import hashlib
import re
import sys

import slixmpp

WAIT_SECONDS = 30


class Peer(slixmpp.ClientXMPP):
    def __init__(self, jid, password, steps):
        super().__init__(jid, password)
        self.register_plugin("xep_0092", {"software_name": "peer", "version": "1.0",
                                          "os": "linux"})
        self.steps = steps
        self.seen = []
        self.arrived = asyncio.Event()
        self.ok = False
        self.register_plugin("xep_0047", {"auto_accept": True})
        self.register_plugin("xep_0065", {"auto_accept": True})
        self.socks_data = b""
        self.socks_closed = asyncio.Event()
        self.add_event_handler("socks5_data", self._socks_data)
        self.add_event_handler("socks5_closed", lambda _: self.socks_closed.set())
        self.streams = asyncio.Queue()
        self.add_event_handler("ibb_stream_start", self.streams.put_nowait)
        self.register_handler(slixmpp.xmlstream.handler.Callback(
            "any iq", slixmpp.xmlstream.matcher.MatchXPath("{jabber:client}iq"),
            lambda iq: None))
        self.add_filter("in", self._incoming)
        self.add_event_handler("session_start", self._start)
        self.add_event_handler("failed_auth", lambda *_: self.disconnect())

    def _socks_data(self, data):
        self.socks_data += data

    def _incoming(self, stanza):
        text = str(stanza)
        print("< " + text, flush=True)
        self.seen.append(text)
        self.arrived.set()
        return stanza

    async def _wait(self, text, start):
        loop = asyncio.get_running_loop()
        deadline = loop.time() + WAIT_SECONDS
        while True:
            for i in range(start, len(self.seen)):
                if text in self.seen[i]:
                    return i
            left = deadline - loop.time()
            if left <= 0:
                return -1
            self.arrived.clear()
            try:
                await asyncio.wait_for(self.arrived.wait(), left)
            except asyncio.TimeoutError:
                pass

    async def _start(self, _):
        self.send_raw("<presence/>")
        matched = []
        position = 0
        for step in self.steps:
            kind, _, arg = step.partition(":")
            for n, value in enumerate(matched, 1):
                arg = arg.replace("{%d}" % n, value)
            try:
                if kind == "ibb-receive":
                    stream = await asyncio.wait_for(self.streams.get(), WAIT_SECONDS)
                    data = await stream.gather(timeout=WAIT_SECONDS)
                    print("sha1=" + hashlib.sha1(data).hexdigest(), flush=True)
                    continue
                if kind == "socks5-receive":
                    await asyncio.wait_for(self.socks_closed.wait(), WAIT_SECONDS)
                    print("sha1=" + hashlib.sha1(self.socks_data).hexdigest(), flush=True)
                    continue
                if kind == "ibb-send":
                    to, sid, path = arg.split("|")
                    with open(path, "rb") as f:
                        data = f.read()
                    stream = await self.plugin["xep_0047"].open_stream(
                        to, block_size=2048, sid=sid, timeout=WAIT_SECONDS)
                    await stream.sendall(data, timeout=WAIT_SECONDS)
                    await stream.close(timeout=WAIT_SECONDS)
                    continue
            except Exception as e:  # noqa: BLE001 - any failure ends the script
                print("FAILED %s: %r" % (step, e), flush=True)
                break
            if kind == "send":
                self.send_raw(arg)
            elif kind == "wait":
                found = await self._wait(arg, position)
                if found < 0:
                    print("FAILED " + step, flush=True)
                    break
                position = found + 1
                m = re.search(r"id=['\"]([^'\"]*)['\"]", self.seen[found])
                matched.append(m.group(1) if m else "")
        else:
            self.ok = True
        self.disconnect()


def main(argv):
    if len(argv) < 5:
        print(__doc__, file=sys.stderr)
        return 2
    port, ca_file, jid, password = int(argv[1]), argv[2], argv[3], argv[4]
    steps = argv[5:]
    # A file step must be applied before its sends are read.
    for i, s in enumerate(steps):
        if s.startswith("file:"):
            with open(s[5:], "rb") as f:
                data = base64.b64encode(f.read()).decode()
            steps = steps[:i] + [x.replace("{file}", data) for x in steps[i:]]
    peer = Peer(jid, password, [s for s in steps if not s.startswith("file:")])
    peer.ca_certs = ca_file
    peer.connect(("127.0.0.1", port))
    loop = asyncio.get_event_loop()
    loop.run_until_complete(asyncio.wait_for(peer.disconnected, 300))
    return 0 if peer.ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
