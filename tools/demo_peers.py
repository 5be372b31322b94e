#!/usr/bin/python3
"""The demo's server and contact, on loopback, for tools/run-client.sh.

    demo_peers.py start DIR     prosody with all its state in DIR, through the
                                integration tests' harness, with two accounts
                                of random passwords, the demo account and its
                                contact, each in the other's roster
                                (subscription both); writes DIR/demo.env
                                (private: it holds the passwords)
    demo_peers.py contact DIR   logs the contact in and keeps it there: it
                                greets the demo account whenever that comes
                                online and answers every message, but for
                                "file", which it answers by offering the
                                file five.txt (in-band); prints "ready JID"
                                once it is online, and a line for every
                                stanza it gets and for the answer to each
                                offer ("offer SID accepted|declined|...");
                                on SIGUSR1 it writes the demo account a
                                message of its own
    demo_peers.py client DIR HOME ENDPOINTS
                                fills the client's user folder HOME: the demo
                                account in settings.txt (the password as
                                typed, which the client seals when it first
                                saves), and endpoints.txt with every service
                                of ENDPOINTS (the delivered file) on loopback:
                                HTTP binding at the server, the product's
                                domain and its gateway service the server's
                                (whose services, a room service among them,
                                the service browser lists), other names under
                                localhost and other URLs at the discard port,
                                where nothing answers
    demo_peers.py account DIR   sets the demo account's password on the
                                server back to the one in DIR/demo.env (the
                                client's user may change it through the
                                server's registration form) and both rosters
                                back to each other (the user may remove the
                                contact); the contact's client is to log in
                                again after it, to read its roster anew
    demo_peers.py stop DIR      stops the server

The contact logs in again when its connection drops and ends on SIGTERM or
SIGINT.
"""

import asyncio
import os
import signal
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "integration"))

import peers  # noqa: E402  the harness, from the folder added above

DEMO = ("demo", "Demo")
CONTACT = ("ada", "Ada")
ENV = "demo.env"
DEMO_PHONE = "442079460000"
GREETING = ("Hello, I am Ada, the demo contact. Write me anything and I will answer "
            "(the server, Ada and this chat all live on your own machine).")
NEWS = "Some news from Ada"
# What the demo account writes to have Ada offer a file, and the file.
FILE_WORD = "file"
FILE_NAME = "five.txt"
FILE_TEXT = "One, two, three, four, five.\n".encode()
SI = "http://jabber.org/protocol/si"
IBB = "http://jabber.org/protocol/ibb"


def roster_file(d, user, contact, name):
    folder = os.path.join(d, "data", "localhost", "roster")
    os.makedirs(folder, exist_ok=True)
    jid = peers.lua_string(f"{contact}@localhost")
    with open(os.path.join(folder, f"{user}.dat"), "w", encoding="utf-8") as f:
        f.write(f"return {{\n\t[{jid}] = {{ name = {peers.lua_string(name)}; "
                "subscription = \"both\"; groups = { }; };\n};\n")


def read_env(d, name=ENV):
    with open(os.path.join(d, name)) as f:
        return dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)


def start(d):
    d = os.path.abspath(d)
    os.makedirs(d, exist_ok=True)
    passwords = {user: os.urandom(12).hex() for user in (DEMO[0], CONTACT[0])}
    # Only the demo's two accounts: none with a password known to anyone else.
    peers.ACCOUNTS[:] = list(passwords.items())
    if peers.start("prosody", d) != 0:
        return 1
    roster_file(d, DEMO[0], CONTACT[0], CONTACT[1])
    roster_file(d, CONTACT[0], DEMO[0], DEMO[1])
    server = read_env(d, "peer.env")
    values = {"demo_jid": f"{DEMO[0]}@localhost", "demo_password": passwords[DEMO[0]],
              "contact_jid": f"{CONTACT[0]}@localhost",
              "contact_password": passwords[CONTACT[0]],
              "c2s_port": server["c2s_port"], "ca_file": server["ca_file"]}
    private_file(os.path.join(d, ENV), "".join(f"{k}={v}\n" for k, v in values.items()))
    return 0


def private_file(path, text):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        f.write(text)


def loopback_endpoints(delivered, bosh_port):
    """The lines of an endpoints file with every host on loopback."""
    lines = []
    with open(delivered, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#") or "=" not in line:
                continue
            name, value = line.split("=", 1)
            if "://" in value:
                scheme, rest = value.split("://", 1)
                path = rest[rest.find("/"):] if "/" in rest else "/"
                if name == "HttpBindEndpoint":
                    scheme, port, path = "http", bosh_port, "/http-bind"
                else:
                    port = 9
                value = f"{scheme}://127.0.0.1:{port}{path}"
            elif name in ("ProductDomain", "OwnGatewayJid"):
                value = "localhost"
            else:
                value = value.split(".")[0] + ".localhost"
            lines.append(f"{name}={value}\n")
    return "".join(lines)


def client(d, home, delivered):
    d = os.path.abspath(d)
    env = read_env(d)
    server = read_env(d, "peer.env")
    os.makedirs(home, mode=0o700, exist_ok=True)
    # A Jabber account on the server's client port, STARTTLS required, with
    # the phone number the account page asks for (a London number of a range
    # no line is given); no update check at a first start.
    private_file(os.path.join(home, "settings.txt"),
                 f"<settings username='{env['demo_jid']}' password='{env['demo_password']}' "
                 f"account='Jabber' phone='{DEMO_PHONE}' connection_type='TCP socket' "
                 f"host='localhost' "
                 f"port='{env['c2s_port']}' useTLS='yes' last_update='0' ></settings>")
    private_file(os.path.join(home, "endpoints.txt"),
                 loopback_endpoints(delivered, server["bosh_port"]))
    return 0


def account(d):
    d = os.path.abspath(d)
    env = read_env(d)
    roster_file(d, DEMO[0], CONTACT[0], CONTACT[1])
    roster_file(d, CONTACT[0], DEMO[0], DEMO[1])
    # Registering an account that is there sets its password; the running
    # server reads the account's and the roster's files again at the next
    # login.
    done = subprocess.run(["prosodyctl", "--config", os.path.join(d, "prosody.cfg.lua"),
                           "register", DEMO[0], "localhost", env["demo_password"]],
                          cwd=d, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          timeout=60)
    return done.returncode


def contact(d):
    # The harness's scripted contact: its plugins answer the client's
    # discovery, version and ping requests.
    import xml.etree.ElementTree as ET

    import slixmpp
    import xmpp_contact
    from slixmpp.exceptions import IqError, IqTimeout

    env = read_env(os.path.abspath(d))
    demo = slixmpp.JID(env["demo_jid"])

    class Ada(xmpp_contact.Contact):
        def __init__(self):
            super().__init__(env["contact_jid"], env["contact_password"])
            self.add_event_handler("got_online", self.greet)
            self.add_event_handler("message", self.answer)
            self.add_event_handler("disconnected", self.again)
            self.stopping = False
            self.offers = 0

        async def offer_command(self, _):
            pass  # the tests' commands are no part of the demo

        def again(self, _):
            if not self.stopping:
                self.connect(address=("127.0.0.1", int(env["c2s_port"])), force_starttls=True)

        def greet(self, presence):
            if presence["from"].bare == demo.bare:
                self.send_message(mto=presence["from"], mbody=GREETING, mtype="chat")

        def answer(self, message):
            body = message["body"]
            if message["type"] in ("chat", "normal") and body and \
                    message["from"].bare != self.boundjid.bare:
                if body.strip().lower() == FILE_WORD:
                    asyncio.ensure_future(self.offer_file(message["from"]))
                    return
                self.send_message(mto=message["from"], mbody=f"You wrote: {body}",
                                  mtype=message["type"])

        async def offer_file(self, to):
            """Offers five.txt over stream initiation, in-band only, and sends
            it once the offer is taken; says on standard output how the offer
            was answered."""
            self.offers += 1
            sid = f"five{self.offers}"
            iq = self.make_iq_set(ito=to)
            iq.append(ET.fromstring(
                f"<si xmlns='{SI}' id='{sid}' mime-type='text/plain' "
                f"profile='{SI}/profile/file-transfer'>"
                f"<file xmlns='{SI}/profile/file-transfer' name='{FILE_NAME}' "
                f"size='{len(FILE_TEXT)}'/>"
                "<feature xmlns='http://jabber.org/protocol/feature-neg'>"
                "<x xmlns='jabber:x:data' type='form'><field var='stream-method' "
                f"type='list-single'><option><value>{IBB}</value></option></field>"
                "</x></feature></si>"))
            try:
                # The client's own wait for the user's answer is 120 s.
                await iq.send(timeout=150)
            except IqError as e:
                print("offer", sid, "declined", e.iq["error"]["text"] or e.iq["error"]["code"],
                      flush=True)
                return
            except IqTimeout:
                print("offer", sid, "unanswered", flush=True)
                return
            print("offer", sid, "accepted", flush=True)
            try:
                stream = await self.plugin["xep_0047"].open_stream(
                    to, block_size=2048, sid=sid, timeout=30)
                await stream.sendall(FILE_TEXT, timeout=30)
                await stream.close(timeout=30)
                print("offer", sid, "sent", flush=True)
            except Exception as e:  # noqa: BLE001 - any failure is reported
                print("offer", sid, "failed", repr(e), flush=True)

    ada = Ada()
    ada.register_plugin("xep_0030")
    ada.register_plugin("xep_0092", {"name": "Demo contact", "version": "1.0"})
    ada.register_plugin("xep_0199")
    ada.register_plugin("xep_0047")
    ada.ca_certs = env["ca_file"]
    loop = asyncio.get_event_loop()
    done = asyncio.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, done.set)
    # A message unasked, so that a test can have one arrive when it wants.
    loop.add_signal_handler(signal.SIGUSR1, lambda: ada.send_message(
        mto=demo.bare, mbody=NEWS, mtype="chat"))
    ada.connect(address=("127.0.0.1", int(env["c2s_port"])), force_starttls=True)
    loop.run_until_complete(done.wait())
    ada.stopping = True
    try:
        loop.run_until_complete(asyncio.wait_for(ada.disconnect(wait=1.0), 3))
    except asyncio.TimeoutError:
        pass
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "start":
        return start(argv[2])
    if len(argv) == 3 and argv[1] == "contact":
        return contact(argv[2])
    if len(argv) == 5 and argv[1] == "client":
        return client(argv[2], argv[3], argv[4])
    if len(argv) == 3 and argv[1] == "account":
        return account(argv[2])
    if len(argv) == 3 and argv[1] == "stop":
        return peers.stop(argv[2])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
