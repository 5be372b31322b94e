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
// tab-separated line each (the script's head lists them). Every wait is
// bounded; the process is ended when the object goes.
class ContactPeer {
  public:
    // The script ends by itself after lifeSeconds.
    ContactPeer(const std::string& jid, const std::string& password, int port,
                const std::string& caFile, int lifeSeconds = 150);
    // An external component of the server instead of a client: jid is its
    // domain, secret its shared secret, port the server's component port.
    struct Component {};
    ContactPeer(Component, const std::string& jid, const std::string& secret, int port,
                int lifeSeconds = 150);
    // Another program that speaks such lines and starts with "ready FULLJID":
    // argv[0] is its path.
    struct Program {};
    ContactPeer(Program, const std::vector<std::string>& argv);
    ~ContactPeer();
    ContactPeer(const ContactPeer&) = delete;
    ContactPeer& operator=(const ContactPeer&) = delete;

    // Writes one command line (fields joined by tabs).
    void Command(const std::vector<std::string>& fields);
    void Send(const std::string& stanza) { Command({"send", stanza}); }
    // Sends an iq and waits for its answer line: "result ...", "error ..."
    // or "timeout" when none came within timeoutMs; empty when the script
    // said nothing.
    std::string Ask(const std::string& tag, const std::string& type, const std::string& to,
                    const std::string& payload, int timeoutMs = 15000);

    // The first line starting with prefix whose text also contains every
    // one of parts, waiting up to timeoutMs; empty when none came.
    std::string WaitFor(const std::string& prefix, const std::vector<std::string>& parts = {},
                        int timeoutMs = 15000);
    // Whether such a line has come so far.
    bool Has(const std::string& prefix, const std::vector<std::string>& parts = {});
    std::vector<std::string> Lines();
    // Drops the lines so far (a flood's echoes) with their memory; marks
    // taken before no longer hold.
    void ForgetLines();

    // The number of lines so far, a mark for WaitAfter.
    size_t LineCount();
    // As WaitFor, but only lines from index mark on count; on a match mark
    // moves past it, so waits in turn find lines in turn.
    std::string WaitAfter(size_t& mark, const std::string& prefix,
                          const std::vector<std::string>& parts = {}, int timeoutMs = 15000);
    // The XML of the first received stanza from mark on that holds every
    // one of parts (the "stanza" lines); empty when none came.
    std::string WaitStanza(size_t& mark, const std::vector<std::string>& parts,
                           int timeoutMs = 15000);
    // The value of an attribute in the XML's first element that has it
    // (either quote); empty when there is none.
    static std::string Attribute(const std::string& xml, const std::string& name);
    // Field index (from 0) of a line; empty when the line has fewer.
    static std::string Field(const std::string& line, int index);
    // The full JID it is bound to (from its "ready" line), empty when it did
    // not log in.
    const std::string& FullJid() const { return fullJid_; }
    // The child's process id (its CPU time is read from /proc).
    pid_t pid() const { return pid_; }

  private:
    // Runs the script with the arguments.
    void StartScript(const std::vector<std::string>& arguments);
    void Start(const std::vector<std::string>& argv);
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
