#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/MainForm.h"
#include "data/ServerCache.h"
#include "tests/screens/ScreenFixture_support.h"
#include "xmpp/ScriptedTransport.h"

// Runs the loop of a main form talking to real peers, a tick of the fake
// clock per round so the tick drains the queues, until done() holds;
// bounded by waitMs of real time. Whether it holds.
bool RunTicksUntil(GuiFixture& gui, const std::function<bool()>& done, int waitMs = 30000);

// Alice (password "alicepw") logged in through a new main form to a real
// server on loopback at port over TLS, trusting caFile; waits up to waitMs
// for the ready state (the caller checks connectionState).
std::unique_ptr<MainForm> LogInAlice(ScreenFixture& screens, ServerCache& servers, int port,
                                     const std::string& caFile, int waitMs);
// A main form for alice/alicepw, a Jabber account of a loopback server at
// port, over TCP with STARTTLS or, when ssl, with TLS from the first byte
// (the server's certificate trusted beforehand); it connects without an SRV
// lookup and is returned once ready or after the wait (a test then fails).
std::unique_ptr<MainForm> LoginAlice(GuiFixture& gui, ServerCache& servers, int port,
                                     bool ssl = false, int waitMs = 30000);
// A main form that logs in with the stored settings as they are (no SRV
// lookup), returned once ready or after the wait (a test then fails).
std::unique_ptr<MainForm> ConnectMainForm(GuiFixture& gui, ServerCache& servers,
                                          int waitMs = 30000);

// A main form on the headless window whose client is logged in as
// Alice@Localhost/r over a scripted server: stanzas fed to the client go
// through the real stubs and call queues, and what the form writes is read
// back from the server's side. The four IM gateways are "aim.gw", "icq.gw",
// "msn.gw" and "yahoo.gw"; the calling service's bot is unset.
class MainFormSession {
  public:
    MainFormSession();
    ~MainFormSession();

    // A new form (the settings as the test left them), logged in.
    MainForm* make();
    // Hands the stanza to the client, which posts its events.
    void deliver(const std::string& stanza);
    // The same, and runs what it posted.
    void feed(const std::string& stanza);
    // Runs every queued call, the roster queue's too.
    void run();
    void runQueue(CallQueue& queue);
    // What the form wrote since the last call, one stanza a line.
    std::string sent();
    // The record of a key; fails the test when missing.
    RosterItemInfo* contact(const char* key);
    // A roster push of one item from the server.
    void push(const char* jid, const char* name, const char* group,
              const char* subscription = "both");
    void presence(const char* from, const char* inner = "", const char* type = "");
    // A roster contact online at its resource "r1".
    RosterItemInfo* online(const char* key, const char* name, const char* group = "");
    // A roster iq straight to the form's body, past the client's own check
    // of the sender.
    void rosterBody(const std::string& stanza);
    // The all-contacts view.
    RosterListPanel* all();
    // The form as the current screen, painted.
    void showForm();

    ScreenFixture screens;
    ServerCache servers;
    std::shared_ptr<ScriptedTransport> server;
    std::unique_ptr<MainForm> form;

  private:
    String savedAppFolder_;
    size_t seen_ = 0;
};
