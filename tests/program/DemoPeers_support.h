#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "tests/gui/GuiFixture_support.h"

// The run command's demo peers (tools/demo_peers.py, as tools/run-client.sh
// starts them): the server with the demo account and its contact Ada, who
// greets the account when it comes online and answers every message, and
// the demo's user folder; started in a scratch folder, stopped with it.
class DemoPeers {
  public:
    DemoPeers();
    ~DemoPeers();
    DemoPeers(const DemoPeers&) = delete;
    DemoPeers& operator=(const DemoPeers&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    // A value of the demo's environment file (demo_jid, c2s_port, ca_file...).
    std::string value(const std::string& key) const;
    // Sets the demo account's password and both rosters on the server back
    // to the first ones: the user's keys may have changed the password
    // through the server's registration form or removed the contact. A
    // contact that was online logs in again. False when that failed.
    bool resetAccount();
    // Ends the contact's client: Ada goes offline.
    void stopContact();
    // The server's and the contact's processes, while they run.
    std::vector<pid_t> pids() const;
    // Has the contact write the demo account a message of its own
    // (tools/demo_peers.py NEWS); false when the contact is not running.
    bool pokeContact();
    std::string server() const { return scratch_.file("server"); }
    std::string home() const { return scratch_.file("home"); }
    std::string contactLog() const { return ReadFile(scratch_.file("contact.log")); }
    // The server's log: each login attempt leaves its lines there.
    std::string serverLog() const { return ReadFile(server() + "/prosody.log"); }

  private:
    bool startContact();

    ScratchFolder scratch_;
    bool ok_ = false;
    bool started_ = false;
    pid_t contact_ = 0;
    std::string error_;
    std::map<std::string, std::string> env_;
};
