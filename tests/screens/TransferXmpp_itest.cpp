// links: xmpp
// clang-format off
// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference xmpp/ContactPeer xmpp/ServerLogin
// clang-format on
//
// A file offered by a slixmpp contact on each server, answered on the offer
// form: accepted into the chosen folder it arrives whole over an in-band
// stream, under a name that stays inside that folder, while its entry in the
// chat follows it to "Done"; declined, the contact gets 403 "Declined". A
// file chosen on the send-file form reaches a contact by each method: an
// in-band stream, and SOCKS5 through the server's proxy. The
// wiring is what the main form will do: stanzas read on the connection
// thread go to the task, which the transfer entry follows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/FileTask.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "foundation/Base64.h"
#include "foundation/Digest.h"
#include "foundation/Folders.h"
#include "foundation/WorkerThread.h"
#include "gui/FormManager.h"
#include "gui/KeyCode.h"
#include "platform/net/TlsTrust.h"
#include "screens/FileOfferForm.h"
#include "screens/FileTaskLabel.h"
#include "screens/SendFileForm.h"
#include "tests/gui/WidgetFixture_support.h"
#include "tests/integration/PeerServer.h"
#include "tests/screens/ScreenFixture_support.h"
#include "tests/xmpp/ContactPeer_support.h"
#include "tests/xmpp/ServerLogin_support.h"
#include "xmpp/RecordingListener.h"
#include "xmpp/XmppClient.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int Accept = 51107;
constexpr int Decline = 51108;
constexpr int Send = 51109;
const char* const IbbMethod = "http://jabber.org/protocol/ibb";
const char* const Socks5Method = "http://jabber.org/protocol/bytestreams";

// Offers and in-band streams, read on the connection thread.
class TransferWiring : public RecordingListener {
  public:
    void onXmppFileTransferOffer(const String& from, const String& id, XmlView si) override {
        RecordingListener::onXmppFileTransferOffer(from, id, si);
        XmlView file = si.Child("file");
        auto task = std::make_unique<FileTask>(si.Attribute("id"), nullptr, file.Attribute("name"),
                                               std::atoi(file.Attribute("size").narrow()), id);
        std::lock_guard<std::mutex> lock(mutex);
        senders[task->Sid()] = from;
        tasks[task->Sid()] = std::move(task);
    }
    void onXmppIbbOpen(const String& from, const String& id, XmlView open) override {
        RecordingListener::onXmppIbbOpen(from, id, open);
        FileTask* task = find(open.Attribute("sid"));
        if (task == nullptr || task->OpenTarget() != 0) {
            client->SendIqError(from, id, 2);
            return;
        }
        client->SendIqResult(from, id);
    }
    void onXmppIbbData(const String& from, const String& id, XmlView data, bool inIq) override {
        RecordingListener::onXmppIbbData(from, id, data, inIq);
        FileTask* task = find(data.Attribute("sid"));
        if (task != nullptr && task->Writer() != nullptr) {
            String text = data.Text();
            std::string narrow(text.narrow(), static_cast<size_t>(text.length()));
            std::string bytes(narrow.size(), '\0');
            int n = Base64Decode(narrow.data(), reinterpret_cast<uint8_t*>(bytes.data()),
                                 static_cast<int>(narrow.size()));
            task->Writer()->write(reinterpret_cast<const uint8_t*>(bytes.data()), 0, n);
            task->SetTransferred(task->Transferred() + static_cast<uint32_t>(n));
        }
        if (inIq) {
            client->SendIqResult(from, id);
        }
    }
    void onXmppIbbClose(const String& from, const String& id, XmlView close) override {
        RecordingListener::onXmppIbbClose(from, id, close);
        if (FileTask* task = find(close.Attribute("sid"))) {
            bool whole = static_cast<int64_t>(task->Transferred()) == task->Size();
            task->SetState(whole ? FileTask::StateDone : FileTask::StateFailed);
            task->Close();
        }
        client->SendIqResult(from, id);
    }
    // A streamhost offered for a SOCKS5 stream: connect through it, say so,
    // and read the stream to its end on a thread of its own.
    void onXmppStreamHostOffer(const String& from, const String& id, XmlView query) override {
        RecordingListener::onXmppStreamHostOffer(from, id, query);
        FileTask* task = find(query.Attribute("sid"));
        XmlView host = query.Child("streamhost");
        if (task == nullptr || host.IsEmpty() ||
            task->OpenBytestream(host.Attribute("host"), host.Attribute("port"), task->Sid(), from,
                                 client->FullJid()) != 0 ||
            task->OpenTarget() != 0) {
            client->SendIqError(from, id, 2);
            return;
        }
        client->SendStreamhostUsed(from, id, host.Attribute("jid"));
        readers.emplace_back([task] {
            std::shared_ptr<Socks5Socket> stream = task->Bytestream();
            std::vector<uint8_t> chunk(FileTask::ChunkSize);
            while (task->State() == FileTask::StateRunning &&
                   static_cast<int64_t>(task->Transferred()) < task->Size()) {
                int n = stream->Read(chunk.data(), 0, static_cast<int>(chunk.size()));
                if (n <= 0 || task->Writer()->write(chunk.data(), 0, n) != n) {
                    break;
                }
                task->SetTransferred(task->Transferred() + static_cast<uint32_t>(n));
            }
            bool whole = static_cast<int64_t>(task->Transferred()) == task->Size();
            task->SetState(whole ? FileTask::StateDone : FileTask::StateFailed);
            task->Close();
        });
    }
    // Sending over SOCKS5: our offer accepted, ask the server's proxy for
    // its address, offer it to the peer, connect once the peer did, have
    // the proxy join the two, then write the file.
    void onXmppFileTransferAccepted(const String& from, const String& id, XmlView si) override {
        RecordingListener::onXmppFileTransferAccepted(from, id, si);
        if (sending == nullptr || sending->RequestId() != id) {
            return;
        }
        if (sendingIbb) {
            sending->SetState(FileTask::StateRunning);
            client->IbbOpen(from, sending->NewRequestId(), sending->Sid(), FileTask::ChunkSize);
        } else {
            client->QueryStreamhost("proxy.localhost");
        }
    }
    // The in-band stream is open: send the file in numbered packets.
    void onXmppIbbOpened(const String& from, const String& id) override {
        RecordingListener::onXmppIbbOpened(from, id);
        FileTask* task = sending;
        if (task == nullptr || task->RequestId() != id) {
            return;
        }
        readers.emplace_back([this, task, from] {
            if (task->OpenSource() != 0) {
                task->SetState(FileTask::StateFailed);
                task->Close();
                return;
            }
            std::shared_ptr<FileReader> source = task->Reader();
            std::vector<uint8_t> chunk(FileTask::ChunkSize);
            std::vector<char> text(4 * FileTask::ChunkSize / 3 + 8);
            int n;
            while (task->State() == FileTask::StateRunning &&
                   (n = source->read(chunk.data(), 0, static_cast<int>(chunk.size()))) > 0) {
                Base64Encode(chunk.data(), text.data(), n);
                client->IbbSendData(from, task->NewRequestId(), task->Sid(), task->NextSequence(),
                                    String(text.data()));
                task->SetTransferred(task->Transferred() + static_cast<uint32_t>(n));
            }
            client->IbbClose(from, task->NewRequestId(), task->Sid());
            task->SetState(FileTask::StateDone);
            task->Close();
        });
    }
    void onXmppStreamHost(const String& from, const String& id, XmlView streamhost) override {
        RecordingListener::onXmppStreamHost(from, id, streamhost);
        if (sending == nullptr) {
            return;
        }
        proxyJid = streamhost.Attribute("jid");
        proxyHost = streamhost.Attribute("host");
        proxyPort = streamhost.Attribute("port");
        client->OfferStreamhost(sendingTo, sending->NewRequestId(), sending->Sid(), proxyJid,
                                proxyHost, proxyPort, String());
    }
    void onXmppStreamHostUsed(const String& jid, const String& id) override {
        RecordingListener::onXmppStreamHostUsed(jid, id);
        if (sending == nullptr || sending->OpenBytestream(proxyHost, proxyPort, sending->Sid(),
                                                          client->FullJid(), sendingTo) != 0) {
            return;
        }
        client->ActivateBytestream(proxyJid, sending->NewRequestId(), sending->Sid(), sendingTo);
    }
    void onXmppStreamActivated(const String& from, const String& id) override {
        RecordingListener::onXmppStreamActivated(from, id);
        FileTask* task = sending;
        readers.emplace_back([task] {
            task->SetState(FileTask::StateRunning);
            if (task->OpenSource() != 0) {
                task->SetState(FileTask::StateFailed);
                task->Close();
                return;
            }
            std::shared_ptr<FileReader> source = task->Reader();
            std::shared_ptr<Socks5Socket> stream = task->Bytestream();
            std::vector<uint8_t> chunk(FileTask::ChunkSize);
            int n;
            while (task->State() == FileTask::StateRunning &&
                   (n = source->read(chunk.data(), 0, static_cast<int>(chunk.size()))) > 0) {
                if (stream->Write(chunk.data(), 0, n) != n) {
                    break;
                }
                task->SetTransferred(task->Transferred() + static_cast<uint32_t>(n));
            }
            stream->EndStream();
            bool whole = static_cast<int64_t>(task->Transferred()) == task->Size();
            task->SetState(whole ? FileTask::StateDone : FileTask::StateFailed);
            task->Close();
        });
    }
    ~TransferWiring() override {
        for (std::thread& reader : readers) {
            reader.join();
        }
    }
    FileTask* find(const String& sid) {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = tasks.find(sid);
        return found == tasks.end() ? nullptr : found->second.get();
    }
    String sender(const String& sid) {
        std::lock_guard<std::mutex> lock(mutex);
        return senders[sid];
    }

    XmppClient* client = nullptr;
    std::mutex mutex;
    std::map<String, std::unique_ptr<FileTask>> tasks;  // guarded by mutex
    std::map<String, String> senders;                   // guarded by mutex
    // The file being sent and what its stream needs; set before the offer
    // goes out, read on the connection thread after.
    FileTask* sending = nullptr;
    bool sendingIbb = false;
    String sendingTo;
    String proxyJid, proxyHost, proxyPort;  // connection thread
    std::vector<std::thread> readers;       // connection thread adds; joined at the end
};

std::string Offer(const std::string& to, const std::string& sid, const std::string& name,
                  size_t size, const std::string& method = IbbMethod) {
    return "<iq type='set' id='offer-" + sid + "' to='" + to +
           "'><si xmlns='http://jabber.org/protocol/si' id='" + sid +
           "' profile='http://jabber.org/protocol/si/profile/file-transfer'>"
           "<file xmlns='http://jabber.org/protocol/si/profile/file-transfer' name='" +
           name + "' size='" + std::to_string(size) +
           "'/><feature xmlns='http://jabber.org/protocol/feature-neg'>"
           "<x xmlns='jabber:x:data' type='form'><field var='stream-method' "
           "type='list-single'><option><value>" +
           method + "</value></option></field></x></feature></si></iq>";
}

void TransfersWithAContact(const char* serverName) {
    PeerServer server(serverName);
    ASSERT_TRUE(server.ok()) << server.error();
    ScreenFixture screens;
    TlsTrust::SetExtraTrustFile(server.value("ca_file"));
    TransferWiring wiring;
    XmppClient client(&wiring);
    wiring.client = &client;
    ASSERT_TRUE(LogIn(client, wiring, server)) << EventDump(wiring);
    ContactPeer bob("bob@localhost", "bobpw", server.port("c2s_port"), server.value("ca_file"));
    ASSERT_FALSE(bob.FullJid().empty());
    std::string alice = client.FullJid().toUtf8Bytes();
    auto waitTask = [&](const char* sid) {
        for (int waited = 0; waited < 15000; waited += 50) {
            if (FileTask* task = wiring.find(sid)) {
                return task;
            }
            WorkerThread::sleep(50);
        }
        return static_cast<FileTask*>(nullptr);
    };

    ScratchFolder downloads;
    ScratchFolder outbox;
    std::string bytes;
    for (int i = 0; i < 9000; ++i) {
        bytes += static_cast<char>((i * 7919) % 251);
    }
    WriteFile(outbox.file("source.bin"), bytes);

    struct Case {
        const char* sid;
        const char* offered;
        const char* typed;
        const char* landed;
        const char* method;
    } cases[] = {
        {"s1", "../x", "", "x", IbbMethod},
        {"s2", "holiday.bin", "..", "holiday.bin", IbbMethod},
        {"s3", "notes.bin", "a/b", "b", IbbMethod},
        {"s5", "..", "", "", Socks5Method},  // no usable name: nothing accepted
        {"s6", "photo.bin", "", "photo.bin", Socks5Method},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sid);
        settings.defaultDir = downloads.folder();
        bob.Send(Offer(alice, c.sid, c.offered, bytes.size(), c.method));
        FileTask* task = waitTask(c.sid);
        ASSERT_NE(task, nullptr);
        FakeHost chat;
        FileTaskLabel label;
        label.init(&chat, task);
        EXPECT_TRUE(label.getText().endsWith("Waiting for your answer"));
        FileOfferForm form(screens.ui.gui.forms.get(), task, &screens.owner, Accept, Decline);
        form.show(&screens.ui.previous);
        screens.ui.gui.pump();
        form.fileNameField().setText(String(c.typed));
        screens.ui.key(KeyCode::SoftLeft);
        ASSERT_EQ(screens.owner.take(), std::vector<int>{Accept});
        // What the main form does on the accept command.
        if (*c.landed == 0) {
            EXPECT_EQ(task->SetSaveFolder(form.folder()), -1);
            screens.ui.gui.forms->setNext(&screens.ui.previous);
            screens.ui.gui.pump();
            continue;
        }
        ASSERT_EQ(task->SetSaveFolder(form.folder()), 0);
        task->SetState(FileTask::StateRunning);
        ASSERT_EQ(client.AcceptFileOffer(wiring.sender(c.sid), task->RequestId(), c.method), 1);
        screens.ui.gui.advance(FileTaskLabel::Tick);
        EXPECT_TRUE(label.getText().endsWith(" KB") || label.getText().endsWith(" bytes"))
            << label.getText().toUtf8Bytes();
        bool ibb = std::string(c.method) == IbbMethod;
        bob.Command({ibb ? "ibb-send" : "socks5-send", alice, c.sid, outbox.file("source.bin")});
        ASSERT_FALSE(
            bob.WaitFor(std::string("sent\t") + (ibb ? "ibb\t" : "socks5\t") + c.sid).empty())
            << bob.WaitFor("failed", {}, 10);
        for (int waited = 0; waited < 15000 && task->State() == FileTask::StateRunning;
             waited += 50) {
            WorkerThread::sleep(50);
        }
        EXPECT_EQ(task->State(), FileTask::StateDone);
        EXPECT_EQ(ReadFile(downloads.file(c.landed)), bytes);
        screens.ui.gui.advance(FileTaskLabel::Tick);
        EXPECT_TRUE(label.getText().endsWith("Done")) << label.getText().toUtf8Bytes();
        EXPECT_EQ(settings.defaultDir, downloads.folder());
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
    }
    // Only the files named above landed, all inside the folder.
    std::vector<String> names;
    ListDirectory(downloads.folder(), names);
    EXPECT_EQ(names.size(), 4u);

    // Declined: the contact hears 403 "Declined".
    size_t mark = bob.LineCount();
    bob.Send(Offer(alice, "s4", "unwanted.bin", 10));
    FileTask* task = waitTask("s4");
    ASSERT_NE(task, nullptr);
    {
        FileOfferForm form(screens.ui.gui.forms.get(), task, &screens.owner, Accept, Decline);
        form.show(&screens.ui.previous);
        screens.ui.gui.pump();
        screens.ui.key(KeyCode::SoftRight);
        ASSERT_EQ(screens.owner.take(), std::vector<int>{Decline});
        task->SetState(FileTask::StateCancelled);
        task->Close();
        ASSERT_EQ(client.DeclineFileOffer(wiring.sender("s4"), task->RequestId()), 1);
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
    }
    EXPECT_FALSE(bob.WaitStanza(mark, {"offer-s4", "403", "Declined"}).empty());

    // A file sent through the send-file form reaches the contact whole over
    // SOCKS5 bytestreams.
    // A contact fresh to streams: carol.
    ContactPeer carol("carol@localhost", "carolpw", server.port("c2s_port"),
                      server.value("ca_file"));
    ASSERT_FALSE(carol.FullJid().empty());
    RosterItemInfo contact;
    contact.jid = "carol@localhost";
    contact.activeJid = String::fromUtf8Bytes(carol.FullJid());
    String whole(bytes.data(), 0, static_cast<int>(bytes.size()));
    struct Method {
        const char* setting;
        const char* ns;
        const char* sid;
        const char* stream;  // carol's name for it
    } methods[] = {{"ibb", IbbMethod, "t1", "ibb"}, {"bytestreams", Socks5Method, "t2", "socks5"}};
    std::vector<std::unique_ptr<FileTask>> sentTasks;
    for (const Method& m : methods) {
        SCOPED_TRACE(m.setting);
        settings.fileTransferType = m.setting;
        SendFileForm sendForm(screens.ui.gui.forms.get(), &contact, &screens.owner, Send);
        sendForm.show(&screens.ui.previous);
        sendForm.setFile(String::fromUtf8Bytes(outbox.file("source.bin")));
        screens.ui.gui.pump();
        screens.ui.key(KeyCode::SoftLeft);
        ASSERT_EQ(screens.owner.take(), std::vector<int>{Send});
        ASSERT_EQ(sendForm.method(), String(m.setting));
        // What the main form does on the send command.
        String path = sendForm.filePath();
        sentTasks.push_back(std::make_unique<FileTask>(m.sid, nullptr, path, FileNameOfPath(path)));
        FileTask& sent = *sentTasks.back();
        wiring.sendingTo = contact.activeJid;
        wiring.sendingIbb = std::string(m.ns) == IbbMethod;
        wiring.sending = &sent;
        carol.Command({std::string(m.stream) + "-receive"});
        mark = carol.LineCount();
        ASSERT_EQ(client.OfferFile(contact.activeJid, sent.RequestId(), m.sid, "source.bin",
                                   sent.Size(), sendForm.description(), {m.ns}),
                  1);
        std::string request = carol.WaitAfter(mark, "request", {"file-transfer"});
        ASSERT_FALSE(request.empty());
        // "request", from, type, id, XML.
        size_t at = 0;
        for (int field = 0; field < 3; ++field) {
            at = request.find('\t', at) + 1;
        }
        std::string offerId = request.substr(at, request.find('\t', at) - at);
        carol.Send("<iq type='result' id='" + offerId + "' to='" + alice +
                   "'><si xmlns='http://jabber.org/protocol/si'><feature "
                   "xmlns='http://jabber.org/protocol/feature-neg'><x xmlns='jabber:x:data' "
                   "type='submit'><field var='stream-method'><value>" +
                   m.ns + "</value></field></x></feature></si></iq>");
        EXPECT_FALSE(carol
                         .WaitFor(std::string("received\t") + m.stream + "\t" +
                                  Sha1Hex(whole).toUtf8Bytes() + "\t" +
                                  std::to_string(bytes.size()))
                         .empty());
        for (int waited = 0; waited < 15000 && sent.State() != FileTask::StateDone; waited += 50) {
            WorkerThread::sleep(50);
        }
        EXPECT_EQ(sent.State(), FileTask::StateDone);
        if (::testing::Test::HasFailure()) {
            for (const String& event : wiring.Events()) {
                std::printf("alice: %s\n", event.toUtf8Bytes().substr(0, 300).c_str());
            }
            for (const std::string& line : carol.Lines()) {
                std::printf("carol: %s\n", line.substr(0, 300).c_str());
            }
        }
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
    }
    screens.ui.gui.forms->setNext(&screens.ui.previous);
    screens.ui.gui.pump();
    client.Stop();
    wiring.sending = nullptr;
    client.Stop();
    TlsTrust::SetExtraTrustFile("");
}

TEST(TransferOverXmpp, Prosody) {
    TransfersWithAContact("prosody");
}

TEST(TransferOverXmpp, Ejabberd) {
    TransfersWithAContact("ejabberd");
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
