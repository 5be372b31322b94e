#pragma once

#include <map>
#include <string>
#include <vector>

// A real server started for one test on loopback, with all its state in a
// temporary folder, and stopped (folder removed) when the object goes away.
// With ZEL_PEER_DEBUG=1 in the environment the server logs every request
// and stanza, and the folder is kept.
//
//   PeerServer xmpp("prosody");           // or "ejabberd", "coturn", "http"
//   ASSERT_TRUE(xmpp.ok()) << xmpp.error();
//   int port = xmpp.port("c2s_port");
//
// Values: host, domain ("localhost"), ca_file (the test CA that signed the
// server's certificate), dir; for XMPP servers c2s_port, tls_port, bosh_port,
// bosh_tls_port, proxy_port, the accounts alice/alicepw, bob/bobpw and
// carol/carolpw, and an external component's component_host, component_port
// and component_secret; for coturn stun_port and stun_alt_port; for http http_port,
// https_port and www (the folder it serves).
class PeerServer {
  public:
    explicit PeerServer(const std::string& kind);
    ~PeerServer();
    PeerServer(const PeerServer&) = delete;
    PeerServer& operator=(const PeerServer&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    std::string value(const std::string& key) const;
    int port(const std::string& key) const;
    const std::string& dir() const { return dir_; }
    // XMPP servers: gives user (an account) a few contacts with names (one
    // not ASCII), groups and every kind of subscription, before or after the
    // user logs in. Returns them as "JID|NAME|GROUP,GROUP|SUBSCRIPTION"
    // lines (UTF-8); none when it failed, with the reason in why.
    std::vector<std::string> AddContacts(const std::string& user, std::string* why) const;
    // XMPP servers: stops the server, which ends every session, and starts
    // it again on the same ports with what it stored (accounts, rosters,
    // persistent rooms). False, with the reason in why, when it did not
    // come back.
    bool Restart(std::string* why) const;

  private:
    bool ok_ = false;
    std::string error_;
    std::string dir_;
    std::map<std::string, std::string> values_;
};

// Runs argv (no shell) with a bounded time; returns its exit code (-1 when it
// could not run or ran out of time) and fills output with stdout and stderr.
int RunProgram(const std::vector<std::string>& argv, std::string& output, int timeoutSeconds);
