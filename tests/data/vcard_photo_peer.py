#!/usr/bin/python3
"""A second client for the avatar test: logs in as bob, publishes a photo in
bob's vCard and announces its hash (vcard-temp:x:update) in a presence
directed to the test's JID, prints the hash and leaves.

    vcard_photo_peer.py PORT CA_FILE PHOTO_FILE TO_JID
"""

import asyncio
import hashlib
import sys

import slixmpp
from slixmpp.exceptions import IqError, IqTimeout
from slixmpp.xmlstream import ET


class Peer(slixmpp.ClientXMPP):
    def __init__(self, ca_file, photo, to):
        super().__init__("bob@localhost/avatar", "bobpw")
        self.ca_certs = ca_file
        self.photo = photo
        self.to = to
        self.register_plugin("xep_0054")
        self.register_plugin("xep_0199")
        self.add_event_handler("session_start", self.start)
        self.add_event_handler("failed_auth", lambda _: self.disconnect())

    async def start(self, _event):
        vcard = self["xep_0054"].make_vcard()
        vcard["FN"] = "Bob"
        vcard["PHOTO"]["TYPE"] = "image/png"
        vcard["PHOTO"]["BINVAL"] = self.photo
        await self["xep_0054"].publish_vcard(vcard, timeout=20)
        digest = hashlib.sha1(self.photo).hexdigest()
        presence = self.make_presence(pto=self.to)
        update = ET.Element("{vcard-temp:x:update}x")
        ET.SubElement(update, "{vcard-temp:x:update}photo").text = digest
        presence.append(update)
        presence.send()
        print(digest, flush=True)
        # The server answers a ping only after it has handled the presence
        # sent before it: leaving earlier could beat the presence out.
        try:
            await self["xep_0199"].ping(timeout=10)
        except (IqError, IqTimeout):
            pass
        self.disconnect()


def main():
    port, ca_file, photo_file, to = sys.argv[1:5]
    with open(photo_file, "rb") as f:
        photo = f.read()
    peer = Peer(ca_file, photo, to)
    peer.connect(("127.0.0.1", int(port)))
    loop = asyncio.get_event_loop()
    loop.run_until_complete(asyncio.wait_for(peer.disconnected, 30))


if __name__ == "__main__":
    main()
