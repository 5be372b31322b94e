// support: foundation/TempFolder
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "data/FileTask.h"
#include "data/RosterItemInfo.h"
#include "foundation/Files.h"
#include "tests/foundation/BoundedWait.h"
#include "tests/foundation/TempFolder_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

struct CountingListener : FileTaskListener {
    void Changed() override { ++changed; }
    void Closed() override { ++closed; }
    std::atomic<int> changed{0};
    std::atomic<int> closed{0};
};

bool IsAlphanumeric(const String& text) {
    for (char16_t u : text.units()) {
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))) {
            return false;
        }
    }
    return true;
}

TEST(FileTask, ANewReceiveTaskWaitsForTheAnswerUnderTheOffersId) {
    RosterItemInfo peer;
    FileTask task("sid1", &peer, "photo.jpg", 1234, "offer-7");
    EXPECT_EQ(task.Direction(), FileTask::Receive);
    EXPECT_EQ(task.State(), FileTask::StateOffered);
    EXPECT_EQ(task.Transferred(), 0u);
    EXPECT_EQ(task.Size(), 1234);
    EXPECT_EQ(task.Peer(), &peer);
    EXPECT_EQ(task.RequestId(), String("offer-7"));
    EXPECT_EQ(task.HasMethod(0), 0);
    EXPECT_EQ(task.HasMethod(1), 0);
    EXPECT_EQ(task.Reader(), nullptr);
    EXPECT_EQ(task.Bytestream(), nullptr);
    EXPECT_EQ(task.StreamBuffer(), nullptr);
}

TEST(FileTask, ASendTaskTakesTheFilesSizeAndFreshRequestIds) {
    TempFolder folder;
    folder.write("report.pdf", std::string(5000, 'x'));
    FileTask task("abc123", nullptr, folder.file("report.pdf"), "report.pdf");
    EXPECT_EQ(task.Direction(), FileTask::Send);
    EXPECT_EQ(task.Size(), 5000);
    String first = task.RequestId();
    EXPECT_EQ(first.length(), 14);
    EXPECT_TRUE(first.startsWith("ftask-"));
    EXPECT_TRUE(IsAlphanumeric(first.substring(6)));
    String second = task.NewRequestId();
    EXPECT_NE(second, first);
    EXPECT_EQ(task.RequestId(), second);

    FileTask missing("x", nullptr, folder.file("gone.pdf"), "gone.pdf");
    EXPECT_EQ(missing.Size(), -1);
    EXPECT_EQ(missing.OpenSource(), -1);
    EXPECT_NE(missing.Reader(), nullptr);  // kept until Close
    missing.Close();
    EXPECT_EQ(missing.Reader(), nullptr);
}

TEST(FileTask, MethodsAndSequence) {
    FileTask task("s", nullptr, "f", 1, "r");
    task.SetMethod(2);
    task.SetMethod(-1);
    EXPECT_EQ(task.HasMethod(2), 0);
    EXPECT_EQ(task.HasMethod(0) + task.HasMethod(1), 0);
    task.SetMethod(FileTask::MethodSocks5);
    EXPECT_EQ(task.HasMethod(FileTask::MethodSocks5), 1);
    EXPECT_EQ(task.HasMethod(FileTask::MethodIbb), 0);
    EXPECT_EQ(task.NextSequence(), 0);
    EXPECT_EQ(task.NextSequence(), 1);
    EXPECT_EQ(task.NextSequence(), 2);
}

TEST(FileTask, OnlyStateBytesAndNameTellTheListeners) {
    FileTask task("s", nullptr, "f", 10, "r");
    CountingListener a;
    CountingListener b;
    task.AddListener(&a);
    task.AddListener(&a);
    task.AddListener(&b);
    task.SetState(FileTask::StateRunning);
    task.SetTransferred(5);
    task.SetFileName("g");
    EXPECT_EQ(a.changed, 3);
    EXPECT_EQ(b.changed, 3);
    task.SetPath("/tmp/g");
    task.SetDescription("d");
    task.SetFastMode(true);
    task.SetMethod(0);
    EXPECT_EQ(a.changed, 3);

    task.Close();  // nothing was opened
    task.Close();
    EXPECT_EQ(a.closed, 2);
    EXPECT_EQ(task.State(), FileTask::StateRunning);
    EXPECT_EQ(task.Transferred(), 5u);

    task.RemoveListener(&b);
    task.SetState(FileTask::StateDone);
    EXPECT_EQ(a.changed, 4);
    EXPECT_EQ(b.changed, 3);
}

// The user cancels while a stream is running, and the peer then answers the
// close with an error, or the loop stops on the socket the cancel closed: the
// transfer shows the cancel. Every end holds against every later state.
TEST(FileTask, ATransferKeepsTheFirstEndItReaches) {
    const int ends[] = {FileTask::StateDeclined, FileTask::StateDone, FileTask::StateFailed,
                        FileTask::StateCancelled, FileTask::StateTimedOut};
    const int later[] = {FileTask::StateOffered, FileTask::StateRunning, FileTask::StateDeclined,
                         FileTask::StateDone,    FileTask::StateFailed,  FileTask::StateCancelled,
                         FileTask::StateTimedOut};
    for (int end : ends) {
        for (bool wasRunning : {false, true}) {
            SCOPED_TRACE(testing::Message() << "end " << end << " running " << wasRunning);
            FileTask task("s", nullptr, "f", 10, "r");
            CountingListener listener;
            task.AddListener(&listener);
            if (wasRunning) {
                task.SetState(FileTask::StateRunning);
            }
            task.SetState(end);
            EXPECT_EQ(task.State(), end);
            const int told = listener.changed;
            for (int state : later) {
                task.SetState(state);
                EXPECT_EQ(task.State(), end) << "set " << state;
            }
            EXPECT_EQ(listener.changed, told);
            task.RemoveListener(&listener);
        }
    }
}

TEST(FileTask, ReceivedFilesGetALocalNameInsideTheSaveFolder) {
    struct Case {
        const char* offered;
        const char* local;  // "" refused
    } cases[] = {
        {"photo.jpg", "photo.jpg"},
        {"../../.bashrc", "_bashrc"},
        {"C:\\Users\\x\\notes 1.txt", "notes_1.txt"},
        {"/etc/passwd", "passwd"},
        {"", ""},
        {".", ""},
        {"..", ""},
        {"dir/..", ""},
        {"dir/", ""},
        {"a:b?.txt", "a_b_.txt"},
        // Direction controls would show another name: "photoexe.png".
        {"photo\u202Egnp.exe", "photo_gnp.exe"},
        {"\u2067a\u2069\u200F\u061C.txt", "_a___.txt"},
        // Shown as it will be saved, not broken over two lines.
        {"two\nlines.txt", "two_lines.txt"},
        // Nor with what draws nothing: the soft hyphen, a zero-width space, a filler.
        {"a\u00AD\u200B\u3164.txt", "a___.txt"},
    };
    for (const Case& c : cases) {
        const String offered = String::fromUtf8Bytes(c.offered);
        EXPECT_EQ(FileTask::LocalFileNameFor(offered), String(c.local)) << c.offered;
        FileTask task("s", nullptr, offered, 1, "r");
        if (*c.local) {
            EXPECT_EQ(task.FileName(), String(c.local)) << c.offered;
        }
        for (int i = 0; i < task.FileName().length(); ++i) {
            EXPECT_FALSE(IsDirectionControl(task.FileName().charAt(i))) << c.offered;
        }
        task.SetPath("unchanged");
        int result = task.SetSaveFolder("/home/u/Downloads/");
        EXPECT_EQ(result, *c.local ? 0 : -1) << c.offered;
        EXPECT_EQ(task.Path(),
                  *c.local ? String("/home/u/Downloads/") + c.local : String("unchanged"));
    }
    // A tag character (above U+FFFF) is left out of the name shown, and so
    // of the name saved; a name that gives no file name is shown gated.
    FileTask tagged("s", nullptr, String::fromUtf8Bytes("B\U000E0042.txt"), 1, "r");
    EXPECT_EQ(tagged.FileName(), String("B.txt"));
    EXPECT_EQ(tagged.SetSaveFolder("/home/u/Downloads/"), 0);
    EXPECT_EQ(tagged.Path(), String("/home/u/Downloads/B.txt"));
    FileTask dots("s", nullptr, String::fromUtf8Bytes("d\u202Er\u2028/.."), 1, "r");
    EXPECT_EQ(dots.FileName(), String("dr /.."));
}

TEST(FileTask, TargetReplacesAnEarlierFileOfThatName) {
    TempFolder folder;
    folder.write("in.bin", "old content that is long");
    FileTask task("s", nullptr, "in.bin", 3, "r");
    ASSERT_EQ(task.SetSaveFolder(folder.path()), 0);
    ASSERT_EQ(task.OpenTarget(), 0);
    ASSERT_EQ(task.Writer()->write(reinterpret_cast<const uint8_t*>("new"), 0, 3), 3);
    task.Close();
    EXPECT_EQ(folder.read("in.bin"), "new");
}

TEST(FileTask, AReservedTargetTakesTheFirstFreeName) {
    TempFolder folder;
    folder.write("in.bin", "mine");
    folder.write("in_2.bin", "mine too");
    folder.write("x", "kept");
    struct Case {
        const char* offered;
        const char* local;  // "" refused
    } cases[] = {
        {"in.bin", "in_3.bin"},
        {"../x", "x_2"},
        {"a/b", "b"},
        {"..", ""},
        {"arch.tar.gz", "arch.tar.gz"},
        {"arch.tar.gz", "arch_2.tar.gz"},
    };
    for (const Case& c : cases) {
        FileTask task("s", nullptr, c.offered, 1, "r");
        EXPECT_EQ(task.ReserveTarget(folder.path()), *c.local ? 0 : -1) << c.offered;
        if (*c.local) {
            EXPECT_EQ(task.Path(), folder.file(c.local)) << c.offered;
            EXPECT_EQ(task.FileName(), String(c.local)) << c.offered;
        }
    }
    EXPECT_EQ(folder.read("in.bin"), "mine");
    EXPECT_EQ(folder.read("x"), "kept");
    // A folder that cannot take the file gives no name.
    FileTask lost("s", nullptr, "f.txt", 1, "r");
    EXPECT_EQ(lost.ReserveTarget(folder.file("missing/")), -1);
}

// A name longer than the disk takes is shortened, keeping its extension, and
// so is each numbered name after it; the file is created, not refused.
TEST(FileTask, ALongOfferedNameIsShortenedToWhatTheDiskTakes) {
    TempFolder folder;
    const std::string offered = std::string(300, 'n') + ".pdf";
    const String first = String((std::string(251, 'n') + ".pdf").c_str());
    const String second = String((std::string(249, 'n') + "_2.pdf").c_str());
    for (const String& expected : {first, second}) {
        FileTask task("s", nullptr, offered.c_str(), 1, "r");
        EXPECT_EQ(task.FileName(), first);  // shown as it will be saved
        ASSERT_EQ(task.ReserveTarget(folder.path()), 0);
        EXPECT_EQ(task.FileName(), expected);
        EXPECT_EQ(task.Path(), folder.path() + expected);
        EXPECT_EQ(FileSize(task.Path()), 0);
    }
}

// A port on loopback that refuses connections.
std::string ClosedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return std::to_string(ntohs(address.sin_port));
}

TEST(FileTask, ASecondBytestreamReplacesTheFirstAndItsBuffer) {
    FileTask task("s", nullptr, "f", 1, "r");
    String port = String(ClosedPort().c_str());
    EXPECT_EQ(task.OpenBytestream("127.0.0.1", port, "s", "a@x/r", "b@x/r"), -1);
    std::shared_ptr<Socks5Socket> first = task.Bytestream();
    std::shared_ptr<std::vector<uint8_t>> buffer = task.StreamBuffer();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->size(), 2048u);
    EXPECT_EQ(task.OpenBytestream("127.0.0.1", port, "s", "a@x/r", "b@x/r"), -1);
    EXPECT_NE(task.Bytestream(), first);
    EXPECT_NE(task.StreamBuffer(), buffer);
    task.Close();
    EXPECT_EQ(task.Bytestream(), nullptr);
    EXPECT_EQ(task.StreamBuffer(), nullptr);
}

TEST(FileTask, PeerErrorsAreClassifiedDeclinedFirst) {
    struct Case {
        const char* error;
        int state;
    } cases[] = {
        {"<error type='cancel'><forbidden xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
         "<remote-server-timeout xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>",
         FileTask::StateDeclined},
        {"<error code='403' type='cancel'>Declined</error>", FileTask::StateDeclined},
        {"<error type='cancel'><not-acceptable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
         "<text xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>Declined</text></error>",
         FileTask::StateDeclined},
        {"<error type='wait'><remote-server-timeout "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>",
         FileTask::StateTimedOut},
        {"<error type='cancel'><item-not-found "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>",
         FileTask::StateFailed},
        {"<error type='cancel'><s:forbidden xmlns:s='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
         "</error>",
         FileTask::StateDeclined},
        {"<error type='wait'><s:remote-server-timeout "
         "xmlns:s='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>",
         FileTask::StateTimedOut},
        // Another namespace's conditions and words are none of these.
        {"<error type='cancel'><forbidden xmlns='urn:evil'/><text xmlns='urn:evil'>Declined"
         "</text><undefined-condition xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>",
         FileTask::StateFailed},
        {"<error type='wait'><remote-server-timeout xmlns='urn:evil'/><undefined-condition "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>",
         FileTask::StateFailed},
    };
    for (const Case& c : cases) {
        String text(c.error);
        XmlView view;
        view.Init(text.c_str(), 0, text.length());
        EXPECT_EQ(FileTask::StateForPeerError(view), c.state) << c.error;
    }
}

// A progress label goes away with its chat view while a transfer thread
// keeps reporting: once RemoveListener returns, the listener is never called
// again, so it may be destroyed (a late call shows as a use after free under
// the address sanitizer, or as a changed count here).
TEST(FileTask, AListenerMayGoWhileATransferThreadReports) {
    FileTask task("s", nullptr, "f", 1 << 30, "r");
    std::atomic<bool> stop{false};
    std::thread transfer([&] {
        for (uint32_t n = 0; !stop; ++n) {
            task.SetTransferred(n);
        }
    });
    for (int round = 0; round < 200; ++round) {
        auto label = std::make_unique<CountingListener>();
        task.AddListener(label.get());
        ASSERT_TRUE(WaitUntil([&] { return label->changed != 0; }))
            << "the listener heard no change";
        task.RemoveListener(label.get());
        int seen = label->changed;
        std::this_thread::yield();
        ASSERT_EQ(label->changed, seen);
        label.reset();
    }
    stop = true;
    transfer.join();
}

// A listener's call asks another thread to read and change the task and
// waits for it, as a listener that hands its work to a worker does: with a
// lock of the task held during the call, the worker would wait for the call
// and the call for the worker.
TEST(FileTask, AListenerMayReenterTheTaskFromAnotherThread) {
    struct HandingOn : FileTaskListener {
        explicit HandingOn(FileTask& t) : task(t) {}
        void Changed() override {
            if (calls++ != 0) {
                return;
            }
            std::future<int> answered = answer.get_future();
            worker = std::thread([this] {
                int state = task.State();
                task.SetTransferred(50);
                answer.set_value(state);
            });
            if (answered.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
                seenState = answered.get();
            }
        }
        void Closed() override {}
        FileTask& task;
        std::atomic<int> calls{0};
        int seenState = 0;
        std::promise<int> answer;  // outlives a call that gave up waiting
        std::thread worker;
    };
    FileTask task("s", nullptr, "f", 100, "r");
    HandingOn listener(task);
    task.AddListener(&listener);
    task.SetState(FileTask::StateRunning);
    listener.worker.join();
    EXPECT_EQ(listener.seenState, FileTask::StateRunning) << "the worker waited for the call";
    EXPECT_EQ(listener.calls, 2);
    EXPECT_EQ(task.Transferred(), 50u);
    task.RemoveListener(&listener);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
