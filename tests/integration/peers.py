#!/usr/bin/python3
"""Throwaway real peers for the integration tests, bound to loopback only.

    peers.py start KIND DIR    start a server with all its state in DIR; prints
                               "name=value" lines (ports, hosts, CA file) and
                               writes them to DIR/peer.env as well
    peers.py stop DIR          stop whatever "start" left running in DIR
    peers.py restart DIR       stop the XMPP server started in DIR and start it
                               again on the same ports, with what it stored
    peers.py contacts DIR USER give USER a few contacts on the XMPP server in
                               DIR; prints them as "contact=..." lines

KIND is ejabberd, prosody, coturn, http or dnsmasq. Every port is chosen free at start.
Every wait is bounded; a server that does not come up is stopped and the
command fails with its log tail. ZEL_PEER_DEBUG=1 in the environment makes the
XMPP servers log every request and stanza (ejabberd: logs/ejabberd.log,
prosody: prosody.log).
"""

import fcntl
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

ACCOUNTS = [("alice", "alicepw"), ("bob", "bobpw"), ("carol", "carolpw")]
DEBUG_LOG = os.environ.get("ZEL_PEER_DEBUG", "") not in ("", "0")


# Ports handed to servers are reserved here, one lock file each, by the
# peers.py that picked them until it exits: by then its server has bound
# them. Without this a port found free could be taken by a parallel test
# before the server it was meant for binds it.
PORT_LOCKS = os.path.join(tempfile.gettempdir(), f"zel-peer-ports-{os.getuid()}")
_reserved = []  # open lock files, held for the life of this process


def _outgoing_range():
    """The ports the kernel hands to outgoing connections and to bind(0)."""
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            low, high = (int(v) for v in f.read().split())
            return low, high
    except (OSError, ValueError):
        return 32768, 60999


def _bindable(port):
    for kind in (socket.SOCK_STREAM, socket.SOCK_DGRAM):
        with socket.socket(socket.AF_INET, kind) as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                return False
    return True


def _reserve(ports):
    """Reserves every port of ports, or none of them."""
    os.makedirs(PORT_LOCKS, exist_ok=True)
    held = []
    for port in ports:
        f = open(os.path.join(PORT_LOCKS, str(port)), "w")
        try:
            fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            f.close()
            break
        held.append(f)
        if not _bindable(port):
            break
    else:
        _reserved.extend(held)
        return True
    for f in held:
        f.close()
    return False


def free_run(n):
    """The first of n consecutive ports, free for TCP and UDP on loopback and
    reserved for this process; chosen below the outgoing range, so that
    neither a client's connection nor a server bound to port 0 takes one."""
    low, high = _outgoing_range()
    first, last = (1024, low - 1) if low - 1024 > 2000 else (high + 1, 65535)
    for _ in range(500):
        p = random.randint(first, last - n + 1)
        if _reserve(range(p, p + n)):
            return p
    raise RuntimeError("no free ports")


def free_ports(n):
    return [free_run(1) for _ in range(n)]


def pair_of_free_udp_ports():
    """A port p with p + 1 free as well (the STUN server's alternate port)."""
    return free_run(2)


def make_pki(pki):
    """A test CA and a certificate for localhost and its components."""
    os.makedirs(pki, exist_ok=True)
    if os.path.exists(os.path.join(pki, "server.crt")):
        return

    def run(*args):
        subprocess.run(args, cwd=pki, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)

    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "3650",
        "-subj", "/CN=Zelvorant Test CA",
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign",
        "-keyout", "ca.key", "-out", "ca.crt")
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost",
        "-keyout", "server.key", "-out", "server.csr")
    with open(os.path.join(pki, "server.ext"), "w") as f:
        f.write("subjectAltName=DNS:localhost,DNS:conference.localhost,DNS:proxy.localhost,"
                "DNS:vjud.localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n")
    run("openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
        "-CAcreateserial", "-days", "3650", "-extfile", "server.ext", "-out", "server.crt")
    with open(os.path.join(pki, "server-bundle.pem"), "w") as out:
        for name in ("server.crt", "server.key", "ca.crt"):
            with open(os.path.join(pki, name)) as f:
                out.write(f.read())
    for name in ("ca.key", "ca.srl", "server.csr"):
        try:
            os.remove(os.path.join(pki, name))
        except FileNotFoundError:
            pass


def wait_xmpp(port, seconds):
    """Waits for real stream features: a bare connect can succeed too early."""
    hdr = (b"<?xml version='1.0'?><stream:stream to='localhost' xmlns='jabber:client' "
           b"xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>")
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=2) as s:
                s.sendall(hdr)
                buf = b""
                while b"features" not in buf:
                    d = s.recv(4096)
                    if not d:
                        break
                    buf += d
                if b"features" in buf:
                    s.sendall(b"</stream:stream>")
                    return True
        except OSError:
            pass
        time.sleep(0.1)
    return False


def udp_bound(port):
    """Whether a socket is bound to 127.0.0.1:port; read from the kernel's
    table, as binding the port to try it would keep the server from it."""
    local = f"0100007F:{port:04X}"
    try:
        with open("/proc/net/udp") as f:
            return any(line.split()[1] == local for line in list(f)[1:])
    except OSError:
        return False


def wait_port(port, seconds, udp=False):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if udp:
            if udp_bound(port):
                return True
        else:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                return True
            except OSError:
                pass
        time.sleep(0.05)
    return False


def spawn(d, args, env=None, log="stdout.log"):
    with open(os.path.join(d, log), "ab") as out:
        p = subprocess.Popen(args, cwd=d, stdout=out, stderr=subprocess.STDOUT,
                             stdin=subprocess.DEVNULL, env=env, start_new_session=True)
    with open(os.path.join(d, "peer.pid"), "w") as f:
        f.write(str(p.pid))
    return p


def tail(path, n=30):
    try:
        with open(path, errors="replace") as f:
            return "".join(f.readlines()[-n:])
    except OSError:
        return ""


def ejabberd_env(d):
    return dict(os.environ, HOME=d, ERL_LIBS="/usr/lib/x86_64-linux-gnu",
                EJABBERD_CONFIG_PATH=os.path.join(d, "ejabberd.yml"),
                EJABBERD_LOG_PATH=os.path.join(d, "logs", "ejabberd.log"),
                ERL_CRASH_DUMP=os.path.join(d, "logs", "erl_crash.dump"))


def ejabberd_dist_args(dist):
    return ["-erl_epmd_port", str(dist), "-start_epmd", "false",
            "-kernel", "inet_dist_use_interface", "{127,0,0,1}"]


def ejabberd_ctl(d, dist, *args):
    """Runs one ejabberdctl command against the node started in d."""
    return subprocess.run(["erl", "-sname", f"ctl{os.getpid()}@localhost"] +
                          ejabberd_dist_args(dist) +
                          ["-dist_listen", "false", "-hidden", "-noinput", "-s", "ejabberd_ctl",
                           "-extra", f"ej{dist}@localhost"] + list(args),
                          env=ejabberd_env(d), cwd=d, capture_output=True, timeout=60)


GATEWAY = "gateway.localhost"


def component_values(port):
    """An external component's domain, port and a fresh shared secret."""
    return {"component_host": GATEWAY, "component_port": port,
            "component_secret": os.urandom(12).hex()}


def erlang_binary(text):
    return '<<"' + text.replace("\\", "\\\\").replace('"', '\\"') + '">>'


def run_ejabberd(d, dist):
    """Starts the node of d's configuration and spool with the ACCOUNTS
    registered (a restart finds them there already); returns once it runs.
    The node registers them itself once ejabberd has started and then writes
    the file "ready": asking it from outside would boot another Erlang VM for
    each question, seconds of CPU time per server."""
    ready = os.path.join(d, "ready")
    if os.path.exists(ready):
        os.remove(ready)
    accounts = ",".join(f"{{{erlang_binary(user)},{erlang_binary(pw)}}}" for user, pw in ACCOUNTS)
    when_started = (
        "case lists:keymember(ejabberd, 1, application:which_applications()) of "
        f"true -> [ejabberd_auth:try_register(U, <<\"localhost\">>, P) || {{U, P}} <- [{accounts}]], "
        f"file:write_file({erlang_binary(ready)}, <<\"ok\">>); "
        "false -> ok end.")
    p = spawn(d, ["erl", "-sname", f"ej{dist}@localhost"] + ejabberd_dist_args(dist) +
              ["-noinput", "-mnesia", "dir", f'"{d}/spool"', "-s", "ejabberd",
               "-eval", when_started], env=ejabberd_env(d))
    deadline = time.time() + 60
    while time.time() < deadline and p.poll() is None:
        if os.path.exists(ready):
            return
        time.sleep(0.05)
    raise RuntimeError("ejabberd did not start:\n" + tail(os.path.join(d, "stdout.log")))


def start_ejabberd(d, pki, scram_only=False):
    """scram_only: SASL offers SCRAM alone and there is no legacy login."""
    c2s, tls, http, https, proxy, dist, comp = free_ports(7)
    component = component_values(comp)
    cfg = f"""hosts: [localhost]
loglevel: {"debug" if DEBUG_LOG else "info"}
certfiles: [{pki}/server-bundle.pem]
ca_file: {pki}/ca.crt
acme: {{auto: false}}
auth_method: internal
auth_password_format: plain
{"disable_sasl_mechanisms: [PLAIN, DIGEST-MD5, X-OAUTH2]" if scram_only else ""}
registration_timeout: infinity
s2s_access: none
acl:
  admin: {{user: [alice@localhost]}}
access_rules:
  configure: {{allow: admin}}
listen:
  - {{port: {c2s}, ip: 127.0.0.1, module: ejabberd_c2s, starttls: true, zlib: true}}
  - {{port: {tls}, ip: 127.0.0.1, module: ejabberd_c2s, tls: true, zlib: true}}
  - {{port: {http}, ip: 127.0.0.1, module: ejabberd_http, request_handlers: {{/http-bind: mod_bosh}}}}
  - {{port: {https}, ip: 127.0.0.1, module: ejabberd_http, tls: true, request_handlers: {{/http-bind: mod_bosh}}}}
  - {{port: {comp}, ip: 127.0.0.1, module: ejabberd_service, hosts: {{{GATEWAY}: {{password: {component["component_secret"]}}}}}}}
modules:
  mod_adhoc: {{}}
  mod_admin_extra: {{}}
  mod_configure: {{}}
  mod_bosh: {{}}
  mod_disco: {{}}
  mod_last: {{}}
{"" if scram_only else "  mod_legacy_auth: {}"}
  mod_muc: {{host: conference.localhost}}
  mod_ping: {{}}
  mod_proxy65: {{host: proxy.localhost, ip: 127.0.0.1, port: {proxy}}}
  mod_register: {{}}
  mod_roster: {{}}
  mod_time: {{}}
  mod_vcard: {{search: true, host: vjud.localhost}}
  mod_version: {{}}
"""
    with open(os.path.join(d, "ejabberd.yml"), "w") as f:
        f.write(cfg)
    os.makedirs(os.path.join(d, "logs"), exist_ok=True)
    # The spool belongs to one node name, and a retry names a new node.
    shutil.rmtree(os.path.join(d, "spool"), ignore_errors=True)
    os.makedirs(os.path.join(d, "spool"), exist_ok=True)
    cookie = os.path.join(d, ".erlang.cookie")
    if not os.path.exists(cookie):
        with open(cookie, "w") as f:
            f.write(os.urandom(18).hex())
        os.chmod(cookie, 0o400)
    run_ejabberd(d, dist)
    if not wait_xmpp(c2s, 30):
        raise RuntimeError("ejabberd does not answer on its client port")
    return dict(component, c2s_port=c2s, tls_port=tls, bosh_port=http, bosh_tls_port=https,
                proxy_port=proxy, erl_dist_port=dist)


def run_prosody(d, c2s):
    """Starts prosody on d's configuration and data; returns once it answers."""
    spawn(d, ["prosody", "-F", "--config", os.path.join(d, "prosody.cfg.lua")])
    if not wait_xmpp(c2s, 30):
        raise RuntimeError("prosody did not start:\n" + tail(os.path.join(d, "prosody.log")))


def start_prosody(d, pki, strict=False, resident_rosters=False):
    """strict: prosody's own defaults for encryption, which requires it of
    every client stream and counts plain http binding as unencrypted.
    resident_rosters: the rosters held in the server's memory from their
    first reading on (see prosody/mod_storage_resident.lua), for the load
    of a bench; a restart loses what changed in them."""
    c2s, tls, http, https, proxy, comp = free_ports(6)
    component = component_values(comp)
    cfg = os.path.join(d, "prosody.cfg.lua")
    modules = os.path.join(os.path.dirname(os.path.abspath(__file__)), "prosody")
    rosters = (f"""plugin_paths = {{ {lua_string(modules)} }}
storage = {{ roster = "resident" }}
""" if resident_rosters else "")
    with open(cfg, "w") as f:
        f.write(f"""run_as_root = true
data_path = "{d}/data"
pidfile = "{d}/prosody.pid"
log = {{ {"debug" if DEBUG_LOG else "info"} = "{d}/prosody.log" }}
certificates = "{pki}"
interfaces = {{ "127.0.0.1" }}
c2s_ports = {{ {c2s} }}
c2s_direct_tls_ports = {{ {tls} }}
http_ports = {{ {http} }}
http_interfaces = {{ "127.0.0.1" }}
https_ports = {{ {https} }}
https_interfaces = {{ "127.0.0.1" }}
proxy65_ports = {{ {proxy} }}
proxy65_interfaces = {{ "127.0.0.1" }}
component_ports = {{ {comp} }}
component_interface = "127.0.0.1"
modules_disabled = {{ "s2s" }}
admins = {{ "alice@localhost" }}
c2s_require_encryption = {"true" if strict else "false"}
-- Larger than the client's own stanza limit, so that a test can store a
-- message the client refuses (the default is 256 KiB).
c2s_stanza_size_limit = 8 * 1024 * 1024
{rosters}allow_unencrypted_plain_auth = {"false" if strict else "true"}
allow_registration = true
consider_bosh_secure = {"false" if strict else "true"}
modules_enabled = {{
  "roster"; "saslauth"; "tls"; "disco"; "register"; "legacyauth"; "bosh";
  "ping"; "version"; "time"; "uptime"; "lastactivity"; "vcard"; "adhoc"; "admin_adhoc"; "posix";
}}
VirtualHost "localhost"
Component "conference.localhost" "muc"
  muc_room_locking = false
Component "proxy.localhost" "proxy65"
  proxy65_address = "127.0.0.1"
Component "vjud.localhost" "vjud"
  vjud_mode = "all"
Component "{GATEWAY}"
  component_secret = "{component["component_secret"]}"
""")
    os.makedirs(os.path.join(d, "data"), exist_ok=True)
    for user, pw in ACCOUNTS:
        subprocess.run(["prosodyctl", "--config", cfg, "register", user, "localhost", pw],
                       cwd=d, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    run_prosody(d, c2s)
    return dict(component, c2s_port=c2s, tls_port=tls, bosh_port=http, bosh_tls_port=https,
                proxy_port=proxy)


def start_coturn(d, pki):
    port = pair_of_free_udp_ports()
    empty = os.path.join(d, "empty.conf")
    open(empty, "w").close()
    spawn(d, ["turnserver", "-c", empty, "--listening-ip=127.0.0.1", "--listening-ip=127.0.0.2",
              f"--listening-port={port}", f"--alt-listening-port={port + 1}", "--no-tls",
              "--no-dtls", "--no-auth", "--stun-only", "--no-cli", "--log-file=stdout",
              f"--pidfile={d}/turnserver.pid"])
    if not wait_port(port, 20, udp=True):
        raise RuntimeError("coturn did not start:\n" + tail(os.path.join(d, "stdout.log")))
    return {"stun_port": port, "stun_alt_port": port + 1}


def start_http(d, pki):
    http, https = free_ports(2)
    root = os.path.join(d, "www")
    os.makedirs(root, exist_ok=True)
    server = os.path.join(os.path.dirname(os.path.abspath(__file__)), "http_server.py")
    spawn(d, ["/usr/bin/python3", server, root, str(http), str(https), pki])
    if not wait_port(http, 20) or not wait_port(https, 20):
        raise RuntimeError("http server did not start:\n" + tail(os.path.join(d, "stdout.log")))
    return {"http_port": http, "https_port": https, "www": root}


def start_dnsmasq(d, pki):
    """A DNS server for the zone example.test only: SRV records of the client
    service, a name with an address but no SRV record, and NXDOMAIN for every
    other name in the zone; names outside it are refused."""
    port = free_ports(1)[0]
    spawn(d, ["dnsmasq", "--no-daemon", "--no-resolv", "--no-hosts", "--user=root",
              "--listen-address=127.0.0.1", f"--port={port}", "--bind-interfaces",
              f"--pid-file={d}/dnsmasq.pid", "--log-facility=-", "--local=/example.test/",
              "--srv-host=_xmpp-client._tcp.example.test,xmpp.example.test,5222,0,5",
              "--srv-host=_xmpp-client._tcp.tls.example.test,xmpp.tls.example.test,443,0,5",
              "--host-record=nosrv.example.test,127.0.0.1"])
    if not wait_port(port, 20, udp=True):
        raise RuntimeError("dnsmasq did not start:\n" + tail(os.path.join(d, "stdout.log")))
    return {"dns_port": port, "srv_domain": "example.test"}


STARTERS = {"ejabberd": start_ejabberd, "prosody": start_prosody,
            "prosody-strict": lambda d, pki: start_prosody(d, pki, strict=True),
            "prosody-resident-rosters":
                lambda d, pki: start_prosody(d, pki, resident_rosters=True),
            "ejabberd-scram": lambda d, pki: start_ejabberd(d, pki, scram_only=True),
            "coturn": start_coturn, "http": start_http, "dnsmasq": start_dnsmasq}


def start(kind, d):
    d = os.path.abspath(d)
    os.makedirs(d, exist_ok=True)
    pki = os.path.join(d, "pki")
    make_pki(pki)
    # A server can fail to start for reasons of its own (a port another
    # program took, a slow machine): try again with fresh ports.
    for attempt in range(3):
        try:
            values = STARTERS[kind](d, pki)
            break
        except Exception as e:  # noqa: BLE001 - any failure stops what was started
            stop(d)
            if attempt == 2:
                print(f"peers.py: {kind}: {e}", file=sys.stderr)
                return 1
    values.update({"kind": kind, "host": "127.0.0.1", "domain": "localhost",
                   "ca_file": os.path.join(pki, "ca.crt"), "dir": d})
    lines = "".join(f"{k}={v}\n" for k, v in values.items())
    with open(os.path.join(d, "peer.env"), "w") as f:
        f.write(lines)
    sys.stdout.write(lines)
    return 0


def group_runs(pgid):
    """Whether a process of the group still runs. One that has ended but
    waits to be reaped by its parent (init, for a server whose starter has
    gone, which may take seconds) holds no port or file any more."""
    try:
        os.killpg(pgid, 0)
    except ProcessLookupError:
        return False
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        # After the command's closing parenthesis: state, parent, group.
        fields = stat[stat.rindex(")") + 2:].split()
        if len(fields) > 2 and int(fields[2]) == pgid and fields[0] not in ("Z", "X"):
            return True
    return False


def stop(d, keep=False):
    """Stops what "start" left running in d. keep: the server starts again on
    what it stored, so it is let shut down in order; otherwise its folder goes
    with it and it is killed at once (ejabberd's orderly shutdown takes
    seconds), unless its logs are kept for a look (ZEL_PEER_DEBUG)."""
    pidfile = os.path.join(os.path.abspath(d), "peer.pid")
    try:
        with open(pidfile) as f:
            pid = int(f.read().strip())
    except (OSError, ValueError):
        return 0
    try:
        os.killpg(pid, signal.SIGTERM if keep or DEBUG_LOG else signal.SIGKILL)
    except ProcessLookupError:
        return 0
    deadline = time.time() + 10
    while time.time() < deadline:
        if not group_runs(pid):
            break
        time.sleep(0.05)
    else:
        try:
            os.killpg(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    os.remove(pidfile)
    return 0


def restart(d):
    """Stops the XMPP server of d and starts it again as it was: same ports,
    same accounts, what it stored kept (rooms made persistent, rosters). Its
    ports stay reserved to this process while the server is down, so that no
    other test's server takes them meanwhile."""
    d = os.path.abspath(d)
    with open(os.path.join(d, "peer.env")) as f:
        env = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
    kind = env.get("kind")
    if kind not in ("ejabberd", "prosody"):
        print("peers.py: restart needs ejabberd or prosody", file=sys.stderr)
        return 1
    ports = [int(v) for k, v in env.items() if k.endswith("_port")]
    for port in ports:
        f = open(os.path.join(PORT_LOCKS, str(port)), "w")
        deadline = time.time() + 10
        while True:
            try:
                fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
                break
            except OSError:
                if time.time() > deadline:
                    print(f"peers.py: port {port} stays locked", file=sys.stderr)
                    return 1
                time.sleep(0.05)
        _reserved.append(f)
    stop(d, keep=True)
    try:
        if kind == "ejabberd":
            run_ejabberd(d, int(env["erl_dist_port"]))
            if not wait_xmpp(int(env["c2s_port"]), 30):
                raise RuntimeError("ejabberd does not answer on its client port")
        else:
            run_prosody(d, int(env["c2s_port"]))
    except Exception as e:  # noqa: BLE001 - any failure is the command's
        stop(d)
        print(f"peers.py: {kind}: {e}", file=sys.stderr)
        return 1
    return 0


# The contacts "contacts" gives a user: names (one not ASCII), groups and
# every kind of subscription. The contacts have no accounts, so that nothing
# else sees them.
CONTACTS = [("dora@localhost", "Dora", ["Friends"], "both"),
            ("zoe@localhost", "Zo\u00eb \u00c5str\u00f6m", ["Friends", "Work"], "to"),
            ("max@localhost", "Max", ["Work"], "from"),
            ("nina@localhost", "Nina", [], "none")]


def lua_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def add_contacts(d, user):
    """Gives user@localhost the CONTACTS on the XMPP server started in d (it
    may be running) and prints each as "contact=JID|NAME|GROUP,GROUP|SUBSCRIPTION"."""
    d = os.path.abspath(d)
    with open(os.path.join(d, "peer.env")) as f:
        env = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
    if env.get("kind") == "ejabberd":
        for jid, name, groups, subscription in CONTACTS:
            contact, host = jid.split("@")
            r = ejabberd_ctl(d, env["erl_dist_port"], "add_rosteritem", user, "localhost",
                             contact, host, name.encode(), ";".join(groups), subscription)
            if r.returncode != 0:
                print(f"peers.py: add_rosteritem: {r.stdout.decode(errors='replace')}",
                      file=sys.stderr)
                return 1
    elif env.get("kind") == "prosody":
        # The roster in prosody's own storage format; read again at each login.
        items = "".join(
            f"\t[{lua_string(jid)}] = {{ name = {lua_string(name)}; "
            f"subscription = {lua_string(subscription)}; groups = {{ " +
            "".join(f"[{lua_string(g)}] = true; " for g in groups) + "}; };\n"
            for jid, name, groups, subscription in CONTACTS)
        folder = os.path.join(d, "data", "localhost", "roster")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"{user}.dat"), "w", encoding="utf-8") as f:
            f.write("return {\n" + items + "};\n")
    else:
        print("peers.py: contacts need ejabberd or prosody", file=sys.stderr)
        return 1
    sys.stdout.buffer.write("".join(f"contact={jid}|{name}|{','.join(groups)}|{subscription}\n"
                                    for jid, name, groups, subscription in CONTACTS).encode())
    return 0


def start_scripted(mode):
    """KIND scripted-zlib, -google, -silent, -unanswered, -scram, -bosh,
    -oversize, -malformed or -digest-KIND: the scripted XMPP servers of scripted_xmpp.py
    (see there)."""
    def starter(d, pki):
        c2s, https = free_ports(2)
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "scripted_xmpp.py")
        args = ["/usr/bin/python3", script, mode, str(c2s)]
        if mode == "google":
            args += [str(https), pki]
        spawn(d, args)
        if not wait_port(c2s, 20) or (mode == "google" and not wait_port(https, 20)):
            raise RuntimeError(f"scripted {mode} server did not start:\n" +
                               tail(os.path.join(d, "stdout.log")))
        values = {"c2s_port": c2s, "tls_port": c2s}
        if mode == "bosh":
            values["bosh_port"] = c2s
        if mode == "google":
            values["https_port"] = https
        return values
    return starter


STARTERS.update({f"scripted-{mode}": start_scripted(mode)
                 for mode in ("zlib", "google", "silent", "unanswered", "scram", "bosh",
                              "oversize", "malformed") + tuple(f"digest-{kind}" for kind in (
                                  "good", "bignonce", "noalgorithm", "md5", "wrongrspauth",
                                  "norspauth", "twicerspauth", "garbledrspauth"))})


def main(argv):
    if len(argv) == 4 and argv[1] == "start" and argv[2] in STARTERS:
        return start(argv[2], argv[3])
    if len(argv) == 3 and argv[1] == "stop":
        return stop(argv[2])
    if len(argv) == 3 and argv[1] == "restart":
        return restart(argv[2])
    if len(argv) == 4 and argv[1] == "contacts":
        return add_contacts(argv[2], argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
