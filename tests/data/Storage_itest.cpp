// support: foundation/TempFolder net/RawXmpp
// The stores against a real XMPP server on loopback: an avatar that a second
// client (python3-slixmpp) publishes in its vCard and announces by hash in
// its presence, and a file carried between two transfer tasks through the
// server's SOCKS5 bytestream proxy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "data/AvatarStore.h"
#include "data/FileTask.h"
#include "foundation/Folders.h"
#include "foundation/StringUtil.h"
#include "platform/net/TlsTrust.h"
#include "tests/foundation/TempFolder_support.h"
#include "tests/integration/PeerServer.h"
#include "tests/net/RawXmpp_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

String Text(const std::string& text) {
    return String::fromUtf8Bytes(text);
}

std::string ReadBytes(const std::string& path) {
    // Binary mode keeps the bytes as they are on platforms that translate line ends.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A server of the given kind with alice logged in over STARTTLS.
class StorageServerTest : public ::testing::Test {
  protected:
    explicit StorageServerTest(const char* kind) : server(kind) {}
    // A fatal failure here skips the test body, but TearDown still runs, so it may meet a session
    // that never got connected.
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << server.error();
        // Set before the TLS handshake, so that the server's certificate can be checked against
        // its own CA file.
        TlsTrust::SetExtraTrustFile(server.value("ca_file"));
        ASSERT_EQ(0,
                  session.Connect("localhost", Text(std::to_string(server.port("c2s_port"))), 0));
        ASSERT_TRUE(StartTlsByHand(session));
        alice = LoginPlain(session, "alice", "alicepw", "storage");
        ASSERT_FALSE(alice.empty());
    }
    void TearDown() override {
        WriteText(session, "</stream:stream>");
        session.Close();
        // The trust file is set through a static call and would outlast this fixture.
        TlsTrust::SetExtraTrustFile("");
    }

    // Members are destroyed in reverse order, so the session goes before the server it talks to.
    PeerServer server;
    XmppSocket session;
    std::string alice;
    TempFolder folder;
};

class AvatarServerTest : public StorageServerTest {
  protected:
    AvatarServerTest() : StorageServerTest("prosody") {}
};

class ProxyServerTest : public StorageServerTest,
                        public ::testing::WithParamInterface<const char*> {
  protected:
    // GetParam already works in the constructor, because gtest sets the parameter before it
    // creates the fixture.
    ProxyServerTest() : StorageServerTest(GetParam()) {}
};

TEST_F(AvatarServerTest, AnnouncedPhotoIsStoredUnderItsHash) {
    // Alice becomes available before the peer runs, so its presence can reach this session. 11 is
    // the length of the text, so the whole of it was written.
    ASSERT_EQ(WriteText(session, "<presence/>"), 11);
    const std::string photo = ZEL_SOURCE_DIR "/assets/images/zelvo.png";
    std::string output;
    // The script has ended once its exit code is here; the presence it sent is read from the
    // session afterwards.
    int code =
        RunProgram({"/usr/bin/python3", ZEL_SOURCE_DIR "/tests/data/vcard_photo_peer.py",
                    std::to_string(server.port("c2s_port")), server.value("ca_file"), photo, alice},
                   output, 60);
    ASSERT_EQ(code, 0) << output;

    std::string seen = ReadUntil(session, "</photo>");
    String announced = TextBetween(Text(seen), "<photo>", "</photo>");
    // The hash is a SHA-1 in hex, 20 bytes as 40 digits. An empty photo element, which announces
    // no picture, stops here.
    ASSERT_EQ(announced.length(), 40) << seen;

    std::string answer = Exchange(
        session, "<iq type='get' id='vc1' to='bob@localhost'><vCard xmlns='vcard-temp'/></iq>",
        "vc1");
    String binval = TextBetween(Text(answer), "<BINVAL>", "</BINVAL>");
    ASSERT_FALSE(binval.isEmpty()) << answer;

    AvatarStore store(folder.path(), AvatarsFolder(), ImageCacheFolder());
    store.setAvatarSize(32);
    // Checked before and after storing, so the later 1 can only come from storeAvatar.
    EXPECT_EQ(store.hasAvatarImage(announced), 0);
    String hash = store.storeAvatar(binval);
    // storeAvatar gets just the Base64 text and works out the hash itself. It has to hash the
    // decoded picture: a hash of the Base64 text would not match the announced one, and the avatar
    // could not be found by it.
    EXPECT_EQ(hash, announced);
    EXPECT_EQ(ReadBytes(store.originPath(hash).toUtf8Bytes()), ReadBytes(photo));
    EXPECT_EQ(store.hasAvatarImage(announced), 1);
    Image* avatar = store.avatarImage(hash);
    ASSERT_NE(avatar, nullptr);
    // The width is scaled to the avatar size exactly, while the height may stay below it.
    EXPECT_EQ(avatar->width(), 32);
    EXPECT_LE(avatar->height(), 32);
}

// Alice sends a file to one of her own resources through the proxy: both
// tasks open their bytestream, alice activates it, and the chunks move
// through each task's stream buffer. The sender ends its side after the last
// chunk: a proxy may keep a chunk's tail until then.
TEST_P(ProxyServerTest, TasksCarryAFileThroughTheServersProxy) {
    std::string content(50000, '\0');
    for (size_t i = 0; i < content.size(); ++i) {
        // 13 and 251 have no common factor, so the pattern repeats only after 251 bytes; byte 20,
        // for instance, is 260 % 251 = 9. Swapped or shifted blocks therefore show up in the final
        // comparison, which a constant filling would hide.
        content[i] = static_cast<char>(i * 13 % 251);
    }
    folder.write("outgoing.bin", content);
    const String sid = RandomAlphanumeric(6);
    const String target = "alice@localhost/phone";
    const String proxyHost = "127.0.0.1";
    const String proxyPort = Text(std::to_string(server.port("proxy_port")));

    FileTask sending(sid, nullptr, folder.file("outgoing.bin"), "outgoing.bin");
    // The offered name carries a path on purpose. Followed literally from in/, it would lead back
    // to the source file; the last check expects the file inside in/ instead.
    FileTask receiving(sid, nullptr, "../outgoing.bin", sending.Size(), "offer-1");
    ASSERT_EQ(receiving.SetSaveFolder(folder.file("in/")), 0);
    // The folder has to exist before OpenTarget creates the file in it.
    std::filesystem::create_directories(folder.file("in").toUtf8Bytes());
    // A SOCKS5 bytestream proxy pairs two connections by a hash of the session id, the requester
    // and the target. Both tasks must therefore pass the same three values in the same order,
    // although one sends and the other receives.
    ASSERT_EQ(0, receiving.OpenBytestream(proxyHost, proxyPort, sid, Text(alice), target));
    ASSERT_EQ(0, sending.OpenBytestream(proxyHost, proxyPort, sid, Text(alice), target));

    // The requester activates the stream over XMPP, not over the bytestream, and only once both
    // sides are connected. Until then the proxy relays nothing.
    std::string answer = Exchange(session,
                                  "<iq type='set' id='act1' to='proxy.localhost'><query "
                                  "xmlns='http://jabber.org/protocol/bytestreams' sid='" +
                                      sid.toUtf8Bytes() + "'><activate>" + target.toUtf8Bytes() +
                                      "</activate></query></iq>",
                                  "act1");
    // Servers differ in the quotes they put around attributes, so both forms are accepted.
    ASSERT_TRUE(answer.find("type='result'") != std::string::npos ||
                answer.find("type=\"result\"") != std::string::npos)
        << answer;

    ASSERT_EQ(receiving.OpenTarget(), 0);
    // Set before the thread starts, because its loop runs only while the task is in this state.
    receiving.SetState(FileTask::StateRunning);
    // The receiver needs its own thread: on a single one, a Read with nothing sent yet or a Write
    // into full buffers could block for good.
    std::thread receiver([&receiving] {
        auto socket = receiving.Bytestream();
        auto buffer = receiving.StreamBuffer();
        auto writer = receiving.Writer();
        // The size ends the loop, not the end of the stream, so no further Read waits once all
        // bytes are here.
        while (receiving.State() == FileTask::StateRunning &&
               receiving.Transferred() < static_cast<uint32_t>(receiving.Size())) {
            int n = socket->Read(buffer->data(), 0, FileTask::ChunkSize);
            if (n <= 0 || writer->write(buffer->data(), 0, n) != n) {
                break;
            }
            // A Read may return less than a chunk, so the bytes really received are counted.
            receiving.SetTransferred(receiving.Transferred() + n);
        }
        // The loop also ends on errors and short writes; only the full byte count tells success
        // from those.
        receiving.SetState(receiving.Transferred() == static_cast<uint32_t>(receiving.Size())
                               ? FileTask::StateDone
                               : FileTask::StateFailed);
        receiving.Close();
    });

    ASSERT_EQ(sending.OpenSource(), 0);
    sending.SetState(FileTask::StateRunning);
    auto reader = sending.Reader();
    auto socket = sending.Bytestream();
    auto buffer = sending.StreamBuffer();
    while (sending.State() == FileTask::StateRunning) {
        int n = reader->read(buffer->data(), 0, FileTask::ChunkSize);
        // End of file and a read error both leave the loop here; the count below tells them apart.
        if (n <= 0 || socket->Write(buffer->data(), 0, n) != n) {
            break;
        }
        sending.SetTransferred(sending.Transferred() + n);
    }
    // Has to come before the join: the receiver may still be waiting for bytes the proxy holds
    // back, and the join would then never return.
    EXPECT_EQ(socket->EndStream(), 0);
    sending.SetState(sending.Transferred() == static_cast<uint32_t>(sending.Size())
                         ? FileTask::StateDone
                         : FileTask::StateFailed);
    receiver.join();
    sending.Close();

    // Read after the join, so the receiver's state is final and no longer shared between threads.
    EXPECT_EQ(sending.State(), FileTask::StateDone);
    EXPECT_EQ(receiving.State(), FileTask::StateDone);
    EXPECT_TRUE(folder.read("in/outgoing.bin") == content);
}

// The server name becomes the test's suffix in place of an index. gtest allows only letters,
// digits and underscores there, and each name must be unique.
INSTANTIATE_TEST_SUITE_P(Servers, ProxyServerTest, ::testing::Values("ejabberd", "prosody"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
