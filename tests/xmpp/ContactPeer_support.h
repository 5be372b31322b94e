#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A second XMPP client for integration tests: tests/integration/
// xmpp_contact.py run with /usr/bin/python3 as a child process, told what to
// send through its stdin and reporting what it receives on its stdout, one
// tab-separated line each. Every wait is bounded; the process is ended when
// the object goes.
class ContactPeer {
  public:
    ContactPeer(const std::string& jid, const std::string& password, int port,
                const std::string& caFile);
    ~ContactPeer();
    ContactPeer(const ContactPeer&) = delete;
    ContactPeer& operator=(const ContactPeer&) = delete;

    // Writes one command line (fields joined by tabs).
    void Command(const std::vector<std::string>& fields);
    void Send(const std::string& stanza) { Command({"send", stanza}); }
    // Sends an iq and waits for its answer line: "result ...", "error ..."
    // or "timeout"; empty when none came within timeoutMs.
    std::string Ask(const std::string& tag, const std::string& type, const std::string& to,
                    const std::string& payload, int timeoutMs = 15000);

    // The first line starting with prefix whose text also contains every
    // one of parts, waiting up to timeoutMs; empty when none came.
    std::string WaitFor(const std::string& prefix, const std::vector<std::string>& parts = {},
                        int timeoutMs = 15000);
    // Whether such a line has come so far.
    bool Has(const std::string& prefix, const std::vector<std::string>& parts = {});
    std::vector<std::string> Lines();
    // The full JID it is bound to (from its "ready" line), empty when it did
    // not log in.
    const std::string& FullJid() const { return fullJid_; }

  private:
    void ReadLoop();
    bool Matches(const std::string& line, const std::string& prefix,
                 const std::vector<std::string>& parts) const;

    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::thread reader_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;  // guarded by lock_
    bool ended_ = false;              // guarded by lock_
    std::string fullJid_;
};
