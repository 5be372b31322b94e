// support: xmpp/LoggedInClient gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
// screens/ScreenFixture
//
// File transfers of the main form against a scripted server: the checks of
// a received offer, an in-band receive with the stanzas of a stranger mixed
// in, the refusal, and the offers of a send and the peer's answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/MainForm.h"
#include "data/FileTask.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "foundation/Files.h"
#include "foundation/Folders.h"
#include "gui/Button.h"
#include "gui/ChatPanel.h"
#include "gui/FormManager.h"
#include "gui/GuiValues.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/MenuPanel.h"
#include "gui/Widget.h"
#include "screens/FileOfferForm.h"
#include "screens/FileTaskLabel.h"
#include "screens/InfoForm.h"
#include "screens/RosterListPanel.h"
#include "screens/SendFileForm.h"
#include "tests/app/MainFormContacts_support.h"
#include "tests/xmpp/FileOfferStanza.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// The bounds the transfers promise, written out so that a longer wait in
// the code fails here: an offer waits 120 s for its answer, a notice stays
// 15 s in the status line.
constexpr int kOfferAnswerWaitMs = 120000;
constexpr int kStatusNoticeMs = 15000;

const char* const kBob = "bob@localhost/r1";
const char* const kEve = "eve@localhost/x";
const char* const kIbbOption = kIbbOfferOption;

std::string Offer(const std::string& from, const std::string& sid, const std::string& name,
                  const std::string& size, const std::string& options = kIbbOption) {
    return FileOfferStanza("off-" + sid, from, "", sid, name, size, options);
}

std::string Ibb(const std::string& from, const std::string& id, const std::string& element,
                const std::string& sid, const std::string& text = "") {
    std::string inner = "<" + element + " xmlns='http://jabber.org/protocol/ibb' sid='" + sid +
                        "'" + (element == "open" ? " block-size='2048'" : "") +
                        (element == "data" ? " seq='0'" : "");
    inner += text.empty() ? "/>" : ">" + text + "</" + element + ">";
    return "<iq type='set' id='" + id + "' from='" + from + "'>" + inner + "</iq>";
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Transfers : public testing::Test, public MainFormSession {
  protected:
    Transfers() {
        settings.enablePopup = false;
        folder = screens.ui.gui.scratch.folder().toUtf8Bytes() + "in/";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        make();
        bob = online("bob@localhost", "Bob");
        sent();
    }
    ~Transfers() override { form.reset(); }

    // An in-band offer from Bob, accepted into the folder.
    FileTask* accepted(const std::string& sid, const std::string& name, const std::string& size) {
        feed(Offer(kBob, sid, name, size));
        FileTask* task = form->findTransfer(String::fromUtf8Bytes(sid));
        EXPECT_NE(task, nullptr);
        if (task != nullptr) {
            form->acceptFileTransfer(task, String::fromUtf8Bytes(folder));
        }
        sent();
        return task;
    }

    // Waits up to 10 s for the form to have written text.
    bool waitSent(const std::string& text, std::string& log) {
        for (int i = 0; i < 200 && log.find(text) == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            log += sent();
        }
        return log.find(text) != std::string::npos;
    }

    // Selects the line of the task in Bob's chat, made the current one.
    bool selectLabelOf(FileTask* task) {
        form->setActiveChat(bob);
        ChatPanel* view = form->chatViewOf(bob);
        for (int i = 0; view != nullptr && i < view->count(); ++i) {
            Widget* item = view->get(i);
            if (item->isKindOf(WidgetType::FileTaskLabel) &&
                static_cast<FileTaskLabel*>(item)->task() == task) {
                view->select(i, false);
                return true;
            }
        }
        return false;
    }
    void chooseMenuItem(int command) {
        MenuPanel* menu = form->getMenu();
        for (int i = 0; i < menu->count(); ++i) {
            if (static_cast<Button*>(menu->get(i))->getCommand() == command) {
                menu->select(i, false);
            }
        }
        form->onCommand(ToolkitCommand::MenuItemChosen);
    }
    void waitOutTheOffers() {
        for (int ms = 0; ms < kOfferAnswerWaitMs; ms += MainForm::kTickMs) {
            screens.ui.gui.advance(MainForm::kTickMs);
        }
        run();
    }
    // The note on screen, or "" without one.
    String note() {
        InfoForm* shown = form->infoForm();
        return shown != nullptr && screens.ui.gui.forms->current() == shown ? shown->text()
                                                                            : String();
    }

    std::string folder;
    RosterItemInfo* bob = nullptr;
};

TEST_F(Transfers, OffersThatCannotBeTakenAreRefused) {
    struct Case {
        const char* what;
        const char* from;
        const char* sid;
        const char* name;
        const char* size;
        const char* options;
        bool refused;
    };
    const Case cases[] = {
        {"a good offer", kBob, "s1", "f.txt", "5", kIbbOption, false},
        {"an empty file", kBob, "s2", "e.txt", "0", kIbbOption, false},
        {"no size", kBob, "s3", "f.txt", "", kIbbOption, true},
        {"a size that is no number", kBob, "s4", "f.txt", "-5", kIbbOption, true},
        {"no name", kBob, "s5", "", "5", kIbbOption, true},
        {"a stranger", kEve, "s6", "f.txt", "5", kIbbOption, true},
        {"no usable method", kBob, "s7", "f.txt", "5", "<option><value>x:y</value></option>", true},
        {"the stream id of a live task", kBob, "s1", "g.txt", "5", kIbbOption, true},
    };
    for (const Case& c : cases) {
        feed(Offer(c.from, c.sid, c.name, c.size, c.options));
        const std::string out = sent();
        EXPECT_EQ(out.find("bad-request") != std::string::npos, c.refused) << c.what << "\n" << out;
    }
    FileTask* task = form->findTransfer("s1");
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->FileName(), String("f.txt"));
    EXPECT_EQ(task->State(), FileTask::StateOffered);
    ASSERT_NE(form->findTransfer("s2"), nullptr);
    EXPECT_EQ(form->findTransfer("s2")->Size(), 0);
    EXPECT_EQ(form->findTransfer("s3"), nullptr);
    // The offers taken count as unread in Bob's chat, not on screen.
    EXPECT_EQ(bob->unreadMessages, 2);
}

// An offer's file and its methods are read in their namespaces however
// prefixed; a same-named element of another namespace gives neither.
TEST_F(Transfers, OffersAreReadByTheirNamespaces) {
    const std::string file = "http://jabber.org/protocol/si/profile/file-transfer";
    const std::string neg = "http://jabber.org/protocol/feature-neg";
    const std::string ibb = "<value>http://jabber.org/protocol/ibb</value>";
    const auto si = [&](const std::string& sid, const std::string& inner) {
        return "<iq type='set' id='off-" + sid + "' from='" + kBob +
               "'><s:si xmlns:s='http://jabber.org/protocol/si' id='" + sid + "' profile='" + file +
               "'>" + inner + "</s:si></iq>";
    };
    const auto methods = [&](const std::string& x, const std::string& field) {
        return "<feature xmlns='" + neg + "'>" + x + "<field var='stream-method'>" + field +
               "</field></x></feature>";
    };
    const std::string goodFile = "<file xmlns='" + file + "' name='a.txt' size='5'/>";
    const std::string goodX = "<x xmlns='jabber:x:data' type='form'>";
    const std::string goodOption = "<option>" + ibb + "</option>";
    const struct {
        const char* what;
        std::string sid, inner;
        bool taken;
        const char* description;
    } cases[] = {
        {"prefixed", "n1",
         "<f:file xmlns:f='" + file + "' name='a.txt' size='5'><f:desc>hello</f:desc></f:file>" +
             "<n:feature xmlns:n='" + neg + "'><d:x xmlns:d='jabber:x:data' type='form'>" +
             "<d:field var='stream-method'><d:option><d:value>http://jabber.org/protocol/ibb" +
             "</d:value></d:option></d:field></d:x></n:feature>",
         true, "hello"},
        {"a description of another namespace", "n2",
         "<file xmlns='" + file + "' name='a.txt' size='5'><desc xmlns='urn:evil'>lies</desc>" +
             "</file>" + methods(goodX, goodOption),
         true, ""},
        {"a file of another namespace", "n3",
         "<file xmlns='urn:evil' name='a.txt' size='5'/>" + methods(goodX, goodOption), false, ""},
        {"a feature of another namespace", "n4",
         goodFile + "<feature xmlns='urn:evil'>" + goodX + "<field var='stream-method'>" +
             goodOption + "</field></x></feature>",
         false, ""},
        {"a form of another namespace", "n5",
         goodFile + methods("<x xmlns='urn:evil' type='form'>", goodOption), false, ""},
        {"a field of another namespace", "n6",
         goodFile + "<feature xmlns='" + neg + "'>" + goodX +
             "<field xmlns='urn:evil' var='stream-method'>" + goodOption + "</field></x></feature>",
         false, ""},
        {"an option of another namespace", "n7",
         goodFile + methods(goodX, "<option xmlns='urn:evil'>" + ibb + "</option>"), false, ""},
        {"a value of another namespace", "n8",
         goodFile + methods(goodX,
                            "<option><value xmlns='urn:evil'>http://jabber.org/protocol/"
                            "ibb</value></option>"),
         false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        feed(si(c.sid, c.inner));
        const std::string out = sent();
        FileTask* task = form->findTransfer(String::fromUtf8Bytes(c.sid));
        EXPECT_EQ(task != nullptr, c.taken) << out;
        EXPECT_EQ(out.find("bad-request") == std::string::npos, c.taken) << out;
        if (task != nullptr) {
            EXPECT_EQ(task->Description(), String(c.description));
        }
    }
}

TEST_F(Transfers, AcceptingChoosesByThePeersKind) {
    const std::string both = std::string(kIbbOption) +
                             "<option><value>http://jabber.org/protocol/bytestreams</value>"
                             "</option>";
    struct Case {
        const char* sid;
        int kind;
        const char* chosen;
    } cases[] = {{"k1", 7, "bytestreams"}, {"k2", 0, "ibb"}};
    for (const Case& c : cases) {
        bob->kind = c.kind;
        feed(Offer(kBob, c.sid, "f.txt", "5", both));
        FileTask* task = form->findTransfer(c.sid);
        ASSERT_NE(task, nullptr);
        sent();
        form->acceptFileTransfer(task, String::fromUtf8Bytes(folder));
        const std::string out = sent();
        EXPECT_NE(out.find(std::string("<value>http://jabber.org/protocol/") + c.chosen),
                  std::string::npos)
            << c.kind << "\n"
            << out;
    }
}

TEST_F(Transfers, LargeSizesStayWhole) {
    feed(Offer(kBob, "big", "big.iso", "6000000000"));
    FileTask* task = form->findTransfer("big");
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->Size(), int64_t{6000000000});
}

TEST_F(Transfers, InBandReceiveTakesOnlyThePeersStanzas) {
    FileTask* task = accepted("s1", "../x", "6");
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->State(), FileTask::StateRunning);

    feed(Ibb(kEve, "o1", "open", "s1"));
    EXPECT_NE(sent().find("not-allowed"), std::string::npos);
    feed(Ibb(kBob, "o2", "open", "s1"));
    EXPECT_NE(sent().find("type='result'"), std::string::npos);

    // A stranger's data and close change nothing.
    feed(Ibb(kEve, "d0", "data", "s1", "WFhY"));
    EXPECT_NE(sent().find("not-allowed"), std::string::npos);
    feed(Ibb(kEve, "c0", "close", "s1"));
    EXPECT_NE(sent().find("not-allowed"), std::string::npos);
    EXPECT_EQ(task->State(), FileTask::StateRunning);

    feed(Ibb(kBob, "d1", "data", "s1", "YWJj"));
    feed(Ibb(kBob, "d2", "data", "s1", "ZGVm"));
    feed(Ibb(kBob, "c1", "close", "s1"));
    EXPECT_EQ(task->State(), FileTask::StateDone);
    // The name is the offered one's last part, inside the folder.
    EXPECT_EQ(ReadAll(folder + "x"), "abcdef");
    sent();

    // Data after the end are refused and not written.
    feed(Ibb(kBob, "d3", "data", "s1", "Z2hp"));
    EXPECT_NE(sent().find("not-allowed"), std::string::npos);
    EXPECT_EQ(ReadAll(folder + "x"), "abcdef");
}

// A file of 0 bytes is offered like any other: its stream opens and closes
// with no data, and the file is written, empty, and received.
TEST_F(Transfers, AnEmptyFileIsReceived) {
    FileTask* task = accepted("s1", "empty.txt", "0");
    ASSERT_NE(task, nullptr);
    feed(Ibb(kBob, "o1", "open", "s1"));
    feed(Ibb(kBob, "c1", "close", "s1"));
    EXPECT_EQ(task->State(), FileTask::StateDone);
    ASSERT_TRUE(std::filesystem::exists(folder + "empty.txt"));
    EXPECT_EQ(std::filesystem::file_size(folder + "empty.txt"), 0u);
    EXPECT_EQ(sent().find("error"), std::string::npos);
}

TEST_F(Transfers, AnExistingFileIsNeverOverwritten) {
    std::ofstream(folder + "notes.txt") << "mine";
    FileTask* task = accepted("s1", "notes.txt", "3");
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->FileName(), String("notes_2.txt"));
    feed(Ibb(kBob, "o1", "open", "s1"));
    feed(Ibb(kBob, "d1", "data", "s1", "YWJj"));
    feed(Ibb(kBob, "c1", "close", "s1"));
    EXPECT_EQ(task->State(), FileTask::StateDone);
    EXPECT_EQ(ReadAll(folder + "notes.txt"), "mine");
    EXPECT_EQ(ReadAll(folder + "notes_2.txt"), "abc");
}

TEST_F(Transfers, DataBeyondTheSizeFailTheTask) {
    FileTask* task = accepted("s1", "two.bin", "2");
    ASSERT_NE(task, nullptr);
    feed(Ibb(kBob, "o1", "open", "s1"));
    sent();
    feed(Ibb(kBob, "d1", "data", "s1", "YWJj"));
    EXPECT_NE(sent().find("error"), std::string::npos);
    EXPECT_EQ(task->State(), FileTask::StateFailed);
    EXPECT_EQ(ReadAll(folder + "two.bin"), "");
}

TEST_F(Transfers, OurSendsStreamIdOpensNothing) {
    const std::string path = folder + "mine.txt";
    std::ofstream(path) << "keep";
    FileTask* task = form->sendFile(bob, String::fromUtf8Bytes(path), "ibb", "");
    ASSERT_NE(task, nullptr);
    sent();
    const std::string sid = task->Sid().toUtf8Bytes();
    feed(Ibb(kBob, "o1", "open", sid));
    EXPECT_NE(sent().find("not-allowed"), std::string::npos);
    feed(
        "<iq type='set' id='sh1' from='bob@localhost/r1'><query "
        "xmlns='http://jabber.org/protocol/bytestreams' sid='" +
        sid + "'><streamhost jid='p.localhost' host='127.0.0.1' port='1'/></query></iq>");
    std::string log;
    EXPECT_TRUE(waitSent("not-acceptable", log)) << log;
    EXPECT_EQ(ReadAll(path), "keep");
}

TEST_F(Transfers, UnreachableStreamhostsTurnAFastModeStreamAround) {
    // Our proxy's answer about itself.
    const String proxy = "<streamhost jid='proxy.localhost' host='127.0.0.1' port='7777'/>";
    XmlView host;
    host.Init(proxy.c_str(), 0, proxy.length());
    form->onXmppStreamHost("proxy.localhost", "q1", host);

    struct Case {
        const char* sid;
        const char* extra;  // inside the query, after the streamhost
        bool turned;
        const char* iqDeclares = "";
    } cases[] = {
        {"f1", "<fast xmlns='http://affinix.com/jabber/stream'/>", true},
        {"f2", "", false},
        {"f3", "<s:fast xmlns:s='http://affinix.com/jabber/stream'/>", true},
        {"f4", "<fast xmlns='urn:evil'/>", false},
        // The query is read on the transfer's own thread, from a copy.
        {"f5", "<s:fast/>", true, " xmlns:s='http://affinix.com/jabber/stream'"},
    };
    for (const Case& c : cases) {
        FileTask* task = accepted(c.sid, "f.bin", "5");
        ASSERT_NE(task, nullptr);
        // A port on loopback that nothing listens on.
        feed("<iq type='set' id='sh-" + std::string(c.sid) + "' from='bob@localhost/r1'" +
             c.iqDeclares +
             "><query xmlns='http://jabber.org/protocol/bytestreams' "
             "sid='" +
             c.sid + "'><streamhost jid='bob@localhost/r1' host='127.0.0.1' port='1'/>" + c.extra +
             "</query></iq>");
        std::string log;
        const std::string expected =
            c.turned ? "jid='proxy.localhost' host='127.0.0.1'" : "item-not-found";
        EXPECT_TRUE(waitSent(expected, log)) << c.sid << "\n" << log;
        for (int i = 0; i < 100 && task->FastMode() != c.turned; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(task->FastMode(), c.turned) << c.sid;
        EXPECT_EQ(task->State(), c.turned ? FileTask::StateRunning : FileTask::StateFailed);
    }
}

// Offers waiting for an answer are bounded, four from one sender and
// sixteen in all: past a bound the oldest waiting offer of that bound is
// declined, never the newest, and its task and line go; the user is told
// how many in one notice, and an answered offer makes room again. An offer the user leaves
// unanswered is declined after the wait of one of ours.
TEST_F(Transfers, WaitingOffersSetAsideTheOldestPastTheirBoundsAndAge) {
    std::vector<std::string> senders = {kBob};
    for (int i = 0; i < 4; ++i) {
        const std::string key = "c" + std::to_string(i) + "@localhost";
        online(key.c_str(), key.c_str());
        senders.push_back(key + "/r1");
    }
    sent();
    const auto sid = [](size_t sender, int i) {
        return "o" + std::to_string(sender) + "-" + std::to_string(i);
    };
    const auto declined = [](const std::string& out, const std::string& offer) {
        return out.find("id='off-" + offer + "' type='error'><error code='403'>Declined") !=
               std::string::npos;
    };
    // Five from each of five senders: the fifth of each sets aside that
    // sender's first; the fifth sender's first four, over sixteen in all,
    // set aside the oldest of all, the first sender's.
    for (size_t s = 0; s < senders.size(); ++s) {
        for (int i = 0; i < 5; ++i) {
            deliver(Offer(senders[s], sid(s, i), "f.txt", "5"));
        }
    }
    run();
    std::string out = sent();
    EXPECT_EQ(out.find("not-acceptable"), std::string::npos);
    int waiting = 0;
    for (size_t s = 0; s < senders.size(); ++s) {
        for (int i = 0; i < 5; ++i) {
            const bool kept = i > 0 && s > 0;
            SCOPED_TRACE(sid(s, i));
            FileTask* task = form->findTransfer(String::fromUtf8Bytes(sid(s, i)));
            EXPECT_EQ(task != nullptr && task->State() == FileTask::StateOffered, kept);
            EXPECT_EQ(task != nullptr, kept);
            EXPECT_EQ(declined(out, sid(s, i)), !kept) << out;
            waiting += kept ? 1 : 0;
        }
    }
    EXPECT_EQ(waiting, 16);
    EXPECT_EQ(form->getStatus(), GetLangStringWithCount(660, 9));
    // Bob's five went, their lines with them, and the chat they alone
    // opened; the second sender's chat stays with its four.
    EXPECT_EQ(form->chatViewOf(bob), nullptr);
    ChatPanel* kept = form->chatViewOf(form->findContact("c0@localhost"));
    ASSERT_NE(kept, nullptr);
    int labels = 0;
    for (int i = 0; i < kept->count(); ++i) {
        labels += kept->get(i)->isKindOf(WidgetType::FileTaskLabel) ? 1 : 0;
    }
    EXPECT_EQ(labels, 4);

    form->declineFileTransfer(form->findTransfer(String::fromUtf8Bytes(sid(1, 1))));
    sent();
    feed(Offer(kBob, "again", "f.txt", "5"));
    EXPECT_EQ(form->findTransfer("again")->State(), FileTask::StateOffered);
    EXPECT_EQ(sent(), "") << "fifteen waited";
    feed(Offer(kBob, "over", "f.txt", "5"));
    EXPECT_EQ(form->findTransfer("over")->State(), FileTask::StateOffered);
    EXPECT_TRUE(declined(sent(), sid(1, 2)));
    EXPECT_EQ(form->getStatus(), GetLangStringWithCount(660, 10));

    // The wait, from the first delivery: 120 s.
    for (int ms = 0; ms < 120000 - MainForm::kTickMs; ms += MainForm::kTickMs) {
        screens.ui.gui.advance(MainForm::kTickMs);
    }
    EXPECT_EQ(form->findTransfer("over")->State(), FileTask::StateOffered) << "before the wait";
    EXPECT_EQ(sent(), "");
    screens.ui.gui.advance(MainForm::kTickMs);
    run();
    out = sent();
    EXPECT_EQ(form->findTransfer("over")->State(), FileTask::StateTimedOut);
    EXPECT_TRUE(declined(out, "over")) << out;
    EXPECT_TRUE(declined(out, sid(4, 4))) << out;
    EXPECT_EQ(form->getStatus(), GetLangStringWithCount(660, 26));
}

// Offers left unanswered stay, declined, as lines of their chat, the
// latest sixteen of them: rounds of four from Bob, each left to its wait,
// leave his chat with the last sixteen, the older tasks gone. An offer
// again under the id of one that ended takes its place and its line.
TEST_F(Transfers, OffersLeftUnansweredKeepTheLatestSixteen) {
    const auto labels = [&](const FileTask* of) {
        ChatPanel* view = form->chatViewOf(bob);
        int count = 0;
        for (int i = 0; view != nullptr && i < view->count(); ++i) {
            Widget* row = view->get(i);
            count += row->isKindOf(WidgetType::FileTaskLabel) &&
                             (of == nullptr || static_cast<FileTaskLabel*>(row)->task() == of)
                         ? 1
                         : 0;
        }
        return count;
    };
    const auto sid = [](int round, int i) {
        return "r" + std::to_string(round) + "-" + std::to_string(i);
    };
    constexpr int kRounds = 6;
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < 4; ++i) {
            deliver(Offer(kBob, sid(round, i), "f.txt", "5"));
        }
        run();
        for (int ms = 0; ms < kOfferAnswerWaitMs; ms += MainForm::kTickMs) {
            screens.ui.gui.advance(MainForm::kTickMs);
        }
        run();
    }
    sent();
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(sid(round, i));
            FileTask* task = form->findTransfer(String::fromUtf8Bytes(sid(round, i)));
            const bool kept = round * 4 + i >= kRounds * 4 - 16;
            ASSERT_EQ(task != nullptr, kept);
            if (kept) {
                EXPECT_EQ(task->State(), FileTask::StateTimedOut);
            }
        }
    }
    EXPECT_EQ(labels(nullptr), 16);

    const std::string last = sid(kRounds - 1, 3);
    feed(Offer(kBob, last, "f.txt", "5"));
    FileTask* again = form->findTransfer(String::fromUtf8Bytes(last));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->State(), FileTask::StateOffered);
    EXPECT_EQ(labels(again), 1);
    EXPECT_EQ(labels(nullptr), 16);
}

// A new user has no folder for received files yet: Answer on the offer's
// screen keeps it and says so in words, and answers the offer once a folder
// is there.
TEST_F(Transfers, AnswerWithoutAFolderSaysWhy) {
    settings.defaultDir = "";
    showForm();
    feed(Offer(kBob, "s1", "f.txt", "5"));
    FileTask* task = form->findTransfer("s1");
    ASSERT_NE(task, nullptr);
    form->setActiveChat(bob);
    ChatPanel* view = form->chatViewOf(bob);
    for (int i = 0; i < view->count(); ++i) {
        if (view->get(i)->isKindOf(WidgetType::FileTaskLabel)) {
            view->select(i, false);
        }
    }
    ASSERT_TRUE(form->handleFileCommand(MainForm::kOpenOfferCommand));
    auto* offer = dynamic_cast<FileOfferForm*>(screens.ui.gui.forms->current());
    ASSERT_NE(offer, nullptr);
    sent();

    const std::uint64_t shown = offer->messagesShown();
    screens.ui.key(KeyCode::SoftLeft);
    run();
    EXPECT_EQ(screens.ui.gui.forms->current(), offer);
    EXPECT_EQ(offer->folderField().note(), GetLangString(670));
    EXPECT_EQ(offer->messagesShown(), shown + 1);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(task->State(), FileTask::StateOffered);

    offer->folderField().setText(String::fromUtf8Bytes(folder));
    screens.ui.key(KeyCode::SoftLeft);
    run();
    EXPECT_EQ(screens.ui.gui.forms->current(), form.get());
    EXPECT_EQ(task->State(), FileTask::StateRunning);
    const std::string out = sent();
    EXPECT_NE(out.find("type='submit'><field var='stream-method'>"), std::string::npos) << out;
}

// On the keys-only device, a key of the keypad pressed on the offer's
// screen, on any of its rows, types or does nothing: it never leaves the
// screen, and the offer stays unanswered.
TEST_F(Transfers, KeypadKeysKeepTheOfferScreen) {
    struct PlatformInPlace {
        int saved = PlatformType;
        ~PlatformInPlace() { PlatformType = saved; }
    } restore;
    PlatformType = PlatformSmartPhone;
    showForm();
    feed(Offer(kBob, "s1", "f.txt", "5"));
    FileTask* task = form->findTransfer("s1");
    ASSERT_NE(task, nullptr);
    for (const char16_t key : std::u16string(u"0123456789*#")) {
        ASSERT_TRUE(selectLabelOf(task));
        ASSERT_TRUE(form->handleFileCommand(MainForm::kOpenOfferCommand));
        auto* offer = dynamic_cast<FileOfferForm*>(screens.ui.gui.forms->current());
        ASSERT_NE(offer, nullptr);
        for (int row = 0; row < offer->getContentPanel()->count(); ++row) {
            SCOPED_TRACE(std::string("key ") + static_cast<char>(key) + ", row " +
                         std::to_string(row));
            offer->getContentPanel()->select(row, false);
            // The device sends the key, and the character as text after it.
            screens.ui.key(key);
            screens.ui.type(std::u16string(1, key));
            run();
            EXPECT_EQ(screens.ui.gui.forms->current(), offer);
            EXPECT_EQ(task->State(), FileTask::StateOffered);
            if (screens.ui.gui.forms->current() != offer) {
                break;
            }
        }
    }
}

TEST_F(Transfers, DecliningAnswersDeclined) {
    feed(Offer(kBob, "s1", "f.txt", "5"));
    FileTask* task = form->findTransfer("s1");
    ASSERT_NE(task, nullptr);
    form->declineFileTransfer(task);
    const std::string out = sent();
    EXPECT_NE(out.find("to='bob@localhost/r1' id='off-s1' type='error'><error code='403'>Declined"),
              std::string::npos)
        << out;
    EXPECT_EQ(task->State(), FileTask::StateCancelled);
}

TEST_F(Transfers, SendOffersTheChosenMethodOrAsksTheFeatures) {
    std::filesystem::create_directories(folder + "my dir");
    const std::string path = folder + "my dir/a b.jpg";
    std::ofstream(path) << "xyz";
    FileTask* task = form->sendFile(bob, String::fromUtf8Bytes(path), "ibb", "");
    ASSERT_NE(task, nullptr);
    std::string out = sent();
    EXPECT_NE(out.find("name='a b.jpg' size='3'"), std::string::npos) << out;
    EXPECT_NE(out.find("http://jabber.org/protocol/ibb"), std::string::npos);
    EXPECT_EQ(out.find("bytestreams"), std::string::npos);
    EXPECT_EQ(task->Sid().length(), 6);

    FileTask* asked = form->sendFile(bob, String::fromUtf8Bytes(path), "", "");
    ASSERT_NE(asked, nullptr);
    out = sent();
    EXPECT_NE(out.find("disco#info"), std::string::npos) << out;
    EXPECT_EQ(out.find("<si"), std::string::npos);
    EXPECT_NE(asked->Sid(), task->Sid());

    // A peer that speaks in-band is offered in-band alone.
    feed("<iq type='result' id='" + asked->RequestId().toUtf8Bytes() +
         "' from='bob@localhost/r1'><query xmlns='http://jabber.org/protocol/disco#info'>"
         "<feature var='http://jabber.org/protocol/ibb'/></query></iq>");
    out = sent();
    EXPECT_NE(out.find("<si"), std::string::npos) << out;
    EXPECT_EQ(out.find("bytestreams"), std::string::npos);
}

// A local file whose name is not UTF-8 (Latin-1 here) is offered under a
// name the stream can carry, and its own bytes are what the task reads.
TEST_F(Transfers, ALocalNameThatIsNotUtf8IsOfferedWithAReplacementCharacter) {
    std::ofstream(folder + "caf\xe9.txt") << "latin-1";
    std::ofstream(folder + "caf\xc3\xa9.txt") << "utf-8";
    std::vector<String> names;
    ASSERT_EQ(ListFolder(String::fromUtf8Bytes(folder), names), 0);
    const auto latin = std::find_if(names.begin(), names.end(), [](const String& name) {
        return ShownFileName(name).toUtf8Bytes() == "caf\xef\xbf\xbd.txt";
    });
    ASSERT_NE(latin, names.end());
    FileTask* task = form->sendFile(bob, String::fromUtf8Bytes(folder) + *latin, "ibb", "");
    ASSERT_NE(task, nullptr);
    const std::string out = sent();
    EXPECT_NE(out.find("name='caf\xef\xbf\xbd.txt' size='7'"), std::string::npos) << out;
}

// Send on the send-file form offers the file and says that the offer went.
// An offer the peer never answers ends after its wait with a notice; each
// notice goes from the status line by itself, and an answer after the end
// is refused.
TEST_F(Transfers, SendingFromTheFormSaysTheOfferWentAndEndsItUnanswered) {
    const std::string path = folder + "note.txt";
    std::ofstream(path) << "abc";
    settings.fileTransferType = "ibb";
    all()->select(all()->indexOf(bob), false);
    ASSERT_TRUE(form->handleFileCommand(MainForm::kSendFileFormCommand));
    SendFileForm* sending = form->sendFileForm();
    ASSERT_NE(sending, nullptr);
    sending->setFile(String::fromUtf8Bytes(path));
    sending->onCommand(MainForm::kSendFileCommand);
    EXPECT_EQ(screens.ui.gui.forms->current(), static_cast<Screen*>(form.get()));
    EXPECT_EQ(form->getStatus(), String("File offered: waiting for the contact to accept"));
    const std::string offer = sent();
    EXPECT_NE(offer.find("name='note.txt' size='3'"), std::string::npos);
    const size_t sid = offer.find("si xmlns='http://jabber.org/protocol/si' id='");
    ASSERT_NE(sid, std::string::npos) << offer;
    const size_t start = offer.find("id='", sid) + 4;
    FileTask* task = form->findTransfer(String::fromUtf8Bytes(offer.substr(start, 6)));
    ASSERT_NE(task, nullptr) << offer;

    int elapsed = 0;
    auto waitUntil = [&](int ms) {
        for (; elapsed < ms; elapsed += MainForm::kTickMs) {
            screens.ui.gui.advance(MainForm::kTickMs);
        }
    };
    waitUntil(kStatusNoticeMs);
    EXPECT_EQ(form->getStatus(), String()) << "the offer's notice went by itself";
    waitUntil(kOfferAnswerWaitMs - MainForm::kTickMs);
    EXPECT_EQ(task->State(), FileTask::StateOffered) << "still waiting just before the end";
    waitUntil(kOfferAnswerWaitMs + MainForm::kTickMs);
    EXPECT_EQ(task->State(), FileTask::StateTimedOut);
    EXPECT_EQ(form->getStatus(), GetLangString(616));

    const std::string id = task->RequestId().toUtf8Bytes();
    feed("<iq type='result' id='" + id +
         "' from='bob@localhost/r1'><si xmlns='http://jabber.org/protocol/si'><feature "
         "xmlns='http://jabber.org/protocol/feature-neg'><x xmlns='jabber:x:data' "
         "type='submit'><field var='stream-method'><value>http://jabber.org/protocol/ibb</value>"
         "</field></x></feature></si></iq>");
    const std::string late = sent();
    EXPECT_NE(late.find("not-allowed"), std::string::npos) << late;
    EXPECT_EQ(late.find("<open"), std::string::npos) << late;
    EXPECT_EQ(task->State(), FileTask::StateTimedOut);
    waitUntil(kOfferAnswerWaitMs + MainForm::kTickMs + kStatusNoticeMs);
    EXPECT_EQ(form->getStatus(), String());
}

// Back from the file browser the command opens returns to the main form
// (the chat it was given from); from a browser opened on the send form, to
// that form, and from the form to the main form. Send with no file chosen
// sends nothing and says why.
TEST_F(Transfers, BackLeavesTheSendFileScreens) {
    all()->select(all()->indexOf(bob), false);
    ASSERT_TRUE(form->handleFileCommand(MainForm::kSendFileFormCommand));
    SendFileForm* sending = form->sendFileForm();
    ASSERT_NE(sending, nullptr);
    FormManager* forms = screens.ui.gui.forms.get();
    ASSERT_EQ(forms->current(), static_cast<Screen*>(sending->browser()));
    sending->browser()->onCommand(ToolkitCommand::GoBack);
    EXPECT_EQ(forms->current(), static_cast<Screen*>(form.get()));

    sending->activate();
    sending->onCommand(MainForm::kSendFileCommand);
    EXPECT_EQ(sent().find("<si"), std::string::npos);
    EXPECT_EQ(sending->info(), GetLangString(617));
    EXPECT_EQ(forms->current(), static_cast<Screen*>(sending));

    sending->onCommand(SendFileForm::FileActivated);
    ASSERT_EQ(forms->current(), static_cast<Screen*>(sending->browser()));
    sending->browser()->onCommand(ToolkitCommand::GoBack);
    EXPECT_EQ(forms->current(), static_cast<Screen*>(sending));
    sending->onCommand(ToolkitCommand::GoBack);
    EXPECT_EQ(forms->current(), static_cast<Screen*>(form.get()));
}

TEST_F(Transfers, ThePeersErrorNamesTheEnd) {
    struct Case {
        const char* error;
        int state;
    };
    const Case cases[] = {
        {"<error code='403' type='cancel'>Declined</error>", FileTask::StateDeclined},
        {"<error type='cancel'><forbidden xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>",
         FileTask::StateDeclined},
        {"<error type='wait'><remote-server-timeout "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>",
         FileTask::StateTimedOut},
        {"<error type='cancel'><bad-request xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>",
         FileTask::StateFailed},
    };
    const std::string path = folder + "f.txt";
    std::ofstream(path) << "abc";
    for (const Case& c : cases) {
        FileTask* task = form->sendFile(bob, String::fromUtf8Bytes(path), "ibb", "");
        ASSERT_NE(task, nullptr);
        const std::string id = task->RequestId().toUtf8Bytes();
        // Only the peer's answer counts.
        feed("<iq type='error' id='" + id + "' from='eve@localhost/x'>" + c.error + "</iq>");
        EXPECT_EQ(task->State(), FileTask::StateOffered) << c.error;
        feed("<iq type='error' id='" + id + "' from='bob@localhost/r1'>" + c.error + "</iq>");
        EXPECT_EQ(task->State(), c.state) << c.error;
    }
}

// While the send runs the keep-alive is told so: an unanswered ping is then
// no broken connection.
TEST_F(Transfers, InBandSendIsOnePacketPerBlockThenTheClose) {
    const std::string path = folder + "block.bin";
    std::ofstream(path) << std::string(2048, 'q');
    FileTask* task = form->sendFile(bob, String::fromUtf8Bytes(path), "ibb", "");
    ASSERT_NE(task, nullptr);
    sent();
    EXPECT_FALSE(form->inBandSendRunning());
    feed("<iq type='result' id='" + task->RequestId().toUtf8Bytes() +
         "' from='bob@localhost/r1'><si xmlns='http://jabber.org/protocol/si'><feature "
         "xmlns='http://jabber.org/protocol/feature-neg'><x xmlns='jabber:x:data' "
         "type='submit'><field var='stream-method'><value>http://jabber.org/protocol/ibb</value>"
         "</field></x></feature></si></iq>");
    std::string log = sent();
    ASSERT_NE(log.find("<open"), std::string::npos) << log;
    feed("<iq type='result' id='" + task->RequestId().toUtf8Bytes() +
         "' from='bob@localhost/r1'/>");
    EXPECT_TRUE(form->inBandSendRunning());
    ASSERT_TRUE(waitSent("<close", log)) << log;
    for (int i = 0; i < 200 && form->inBandSendRunning(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(form->inBandSendRunning());
    size_t packets = 0;
    for (size_t at = log.find("<data"); at != std::string::npos; at = log.find("<data", at + 1)) {
        ++packets;
    }
    EXPECT_EQ(packets, 1u);
    EXPECT_NE(log.find("seq='0'"), std::string::npos);
    EXPECT_EQ(task->State(), FileTask::StateDone);
    EXPECT_EQ(task->Transferred(), 2048);
}

TEST_F(Transfers, TheTeardownEndsARunningSend) {
    const std::string path = folder + "long.bin";
    std::ofstream(path) << std::string(2048 * 50, 'q');
    FileTask* task = form->sendFile(bob, String::fromUtf8Bytes(path), "ibb", "");
    ASSERT_NE(task, nullptr);
    feed("<iq type='result' id='" + task->RequestId().toUtf8Bytes() +
         "' from='bob@localhost/r1'><si xmlns='http://jabber.org/protocol/si'><feature "
         "xmlns='http://jabber.org/protocol/feature-neg'><x xmlns='jabber:x:data'><field "
         "var='stream-method'><value>http://jabber.org/protocol/ibb</value></field></x>"
         "</feature></si></iq>");
    feed("<iq type='result' id='" + task->RequestId().toUtf8Bytes() +
         "' from='bob@localhost/r1'/>");
    std::string log;
    ASSERT_TRUE(waitSent("<data", log)) << log;
    EXPECT_EQ(form->transferThreadCount(), 1);
    const auto start = std::chrono::steady_clock::now();
    form.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(Transfers, AReceivedPictureIsShownUnderItsLabel) {
    // A PNG of one red pixel.
    const std::string png =
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/"
        "pLvAAAAAElFTkSuQmCC";
    struct Case {
        const char* sid;
        const char* name;
        bool picture;
    } cases[] = {{"p1", "photo.PNG", true}, {"p2", "notes.txt", false}};
    for (const Case& c : cases) {
        FileTask* task = accepted(c.sid, c.name, "69");
        ASSERT_NE(task, nullptr);
        feed(Ibb(kBob, "o1", "open", c.sid));
        feed(Ibb(kBob, "d1", "data", c.sid, png));
        feed(Ibb(kBob, "c1", "close", c.sid));
        ASSERT_EQ(task->State(), FileTask::StateDone) << c.name;
        run();
        ChatPanel* view = form->chatViewOf(bob);
        ASSERT_NE(view, nullptr);
        Widget* last = view->get(view->count() - 1);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->isKindOf(WidgetType::Picture), c.picture) << c.name;
        if (c.picture) {
            Widget* label = view->get(view->count() - 2);
            ASSERT_TRUE(label->isKindOf(WidgetType::FileTaskLabel));
            EXPECT_EQ(static_cast<FileTaskLabel*>(label)->task(), task);
        }
    }
    // The scaled copy goes once it is shown.
    std::vector<String> cached;
    ListFolder(ImageCacheFolder(), cached);
    for (const String& name : cached) {
        EXPECT_FALSE(name.endsWith(".scale")) << name.toUtf8Bytes();
    }
}

// Cancel from the chat's menu ends the transfer selected when the menu
// opened, though a notice came into the chat above its row meanwhile.
TEST_F(Transfers, CancelFromTheMenuEndsTheTransferChosenWhenItOpened) {
    settings.enablePopup = true;
    online("ann@localhost", "Ann");
    feed(Offer(kBob, "s1", "a.txt", "5"));
    feed(Offer(kBob, "s2", "b.txt", "5"));
    form->setActiveChat(bob);
    ChatPanel* view = form->chatViewOf(bob);
    ASSERT_EQ(form->currentChatView(), view);
    FileTask* chosen = form->findTransfer("s2");
    int row = -1;
    for (int i = 0; i < view->count(); ++i) {
        Widget* item = view->get(i);
        if (item->isKindOf(WidgetType::FileTaskLabel) &&
            static_cast<FileTaskLabel*>(item)->task() == chosen) {
            row = i;
        }
    }
    ASSERT_GE(row, 0);
    view->select(row, true);
    form->onCommand(51216);
    ASSERT_TRUE(form->isMenuOpen());
    feed("<message from='ann@localhost/r1' type='chat'><body>hi</body></message>");
    MenuPanel* menu = form->getMenu();
    for (int i = 0; i < menu->count(); ++i) {
        if (static_cast<Button*>(menu->get(i))->getCommand() == MainForm::kCancelTransferCommand) {
            menu->select(i, false);
        }
    }
    form->onCommand(ToolkitCommand::MenuItemChosen);
    EXPECT_EQ(chosen->State(), FileTask::StateCancelled);
    EXPECT_EQ(form->findTransfer("s1")->State(), FileTask::StateOffered);
}

// A command on a transfer that ended, or went, while its screen or menu was
// open says so in words instead of doing nothing or closing without a word.
TEST_F(Transfers, CommandsOnATransferThatEndedSaySo) {
    const String timedOut = GetLangString(677) + " " + GetLangString(341);
    showForm();

    // Answer on the offer's screen once the offer has timed out.
    feed(Offer(kBob, "s1", "a.txt", "5"));
    FileTask* first = form->findTransfer("s1");
    ASSERT_TRUE(selectLabelOf(first));
    ASSERT_TRUE(form->handleFileCommand(MainForm::kOpenOfferCommand));
    auto* offer = dynamic_cast<FileOfferForm*>(screens.ui.gui.forms->current());
    ASSERT_NE(offer, nullptr);
    offer->folderField().setText(String::fromUtf8Bytes(folder));
    waitOutTheOffers();
    ASSERT_EQ(first->State(), FileTask::StateTimedOut);
    sent();
    screens.ui.key(KeyCode::SoftLeft);
    run();
    EXPECT_EQ(note(), timedOut);
    EXPECT_EQ(first->State(), FileTask::StateTimedOut);
    EXPECT_EQ(sent(), "");

    // Reject there: the offer keeps its state and Bob hears nothing again.
    offer->activate();
    screens.ui.key(KeyCode::SoftRight);
    run();
    EXPECT_EQ(note(), timedOut);
    EXPECT_EQ(first->State(), FileTask::StateTimedOut);
    EXPECT_EQ(sent(), "");

    // Fire on the line of that offer.
    form->activate();
    ASSERT_TRUE(selectLabelOf(first));
    ASSERT_TRUE(form->handleFileCommand(MainForm::kOpenOfferCommand));
    EXPECT_EQ(note(), timedOut);

    // Cancel from the menu of a transfer that timed out while it was open.
    form->activate();
    feed(Offer(kBob, "s2", "b.txt", "5"));
    FileTask* second = form->findTransfer("s2");
    ASSERT_TRUE(selectLabelOf(second));
    form->onCommand(51216);
    ASSERT_TRUE(form->isMenuOpen());
    waitOutTheOffers();
    chooseMenuItem(MainForm::kCancelTransferCommand);
    EXPECT_EQ(note(), timedOut);
    EXPECT_EQ(second->State(), FileTask::StateTimedOut);

    // Cancel from the menu of an offer that Bob's later ones set aside.
    form->activate();
    feed(Offer(kBob, "s3", "c.txt", "5"));
    ASSERT_TRUE(selectLabelOf(form->findTransfer("s3")));
    form->onCommand(51216);
    ASSERT_TRUE(form->isMenuOpen());
    for (const char* later : {"s4", "s5", "s6", "s7"}) {
        feed(Offer(kBob, later, "d.txt", "5"));
    }
    ASSERT_EQ(form->findTransfer("s3"), nullptr);
    chooseMenuItem(MainForm::kCancelTransferCommand);
    EXPECT_EQ(note(), GetLangString(678));
}

// Cancel on a file of Bob's tells him at once: an offer still waiting for
// the user's answer is refused as Reject on its screen refuses it, and an
// in-band stream he opened is closed.
TEST_F(Transfers, CancelOnAReceivedFileTellsTheSender) {
    const auto refusalOf = [&](const char* sid, int command) {
        feed(Offer(kBob, sid, "f.txt", "5"));
        FileTask* offer = form->findTransfer(sid);
        EXPECT_TRUE(selectLabelOf(offer));
        if (command == MainForm::kDeclineOfferCommand) {
            EXPECT_TRUE(form->handleFileCommand(MainForm::kOpenOfferCommand));
        }
        sent();
        EXPECT_TRUE(form->handleFileCommand(command));
        EXPECT_EQ(offer->State(), FileTask::StateCancelled);
        // The refusal answers the offer's own request.
        std::string refusal = sent();
        const std::string id = std::string("off-") + sid;
        const size_t at = refusal.find(id);
        return at == std::string::npos ? refusal : refusal.replace(at, id.size(), "ID");
    };
    const std::string rejected = refusalOf("s1", MainForm::kDeclineOfferCommand);
    EXPECT_NE(rejected.find("Declined"), std::string::npos) << rejected;
    EXPECT_EQ(refusalOf("s2", MainForm::kCancelTransferCommand), rejected);

    FileTask* task = accepted("s3", "x", "6");
    feed(Ibb(kBob, "o3", "open", "s3"));
    feed(Ibb(kBob, "d3", "data", "s3", "YWJj"));
    ASSERT_TRUE(selectLabelOf(task));
    sent();
    EXPECT_TRUE(form->handleFileCommand(MainForm::kCancelTransferCommand));
    EXPECT_EQ(task->State(), FileTask::StateCancelled);
    const std::string closed = sent();
    EXPECT_NE(closed.find("to='bob@localhost/r1'"), std::string::npos) << closed;
    EXPECT_NE(closed.find("<close xmlns='http://jabber.org/protocol/ibb' sid='s3'"),
              std::string::npos)
        << closed;
}

TEST_F(Transfers, TheCommandsOpenAndCancelOnlyTheirTransfers) {
    feed(Offer(kBob, "s1", "f.txt", "5"));
    FileTask* offer = form->findTransfer("s1");
    ASSERT_NE(offer, nullptr);
    const std::string path = folder + "out.txt";
    std::ofstream(path) << "abc";
    FileTask* outgoing = form->sendFile(bob, String::fromUtf8Bytes(path), "ibb", "");
    ASSERT_NE(outgoing, nullptr);
    form->setActiveChat(bob);
    ChatPanel* view = form->chatViewOf(bob);
    ASSERT_EQ(form->currentChatView(), view);

    // An outgoing transfer opens no offer form; the received one does.
    ASSERT_TRUE(selectLabelOf(outgoing));
    EXPECT_TRUE(form->handleFileCommand(MainForm::kOpenOfferCommand));
    EXPECT_EQ(screens.ui.gui.forms->current(), static_cast<Screen*>(form.get()));
    ASSERT_TRUE(selectLabelOf(offer));
    EXPECT_TRUE(form->handleFileCommand(MainForm::kOpenOfferCommand));
    EXPECT_NE(screens.ui.gui.forms->current(), static_cast<Screen*>(form.get()));
    EXPECT_TRUE(form->handleFileCommand(MainForm::kDeclineOfferCommand));
    EXPECT_EQ(offer->State(), FileTask::StateCancelled);
    EXPECT_NE(sent().find("Declined"), std::string::npos);

    // Cancel ends the selected live transfer only.
    ASSERT_TRUE(selectLabelOf(outgoing));
    EXPECT_TRUE(form->handleFileCommand(MainForm::kCancelTransferCommand));
    EXPECT_EQ(outgoing->State(), FileTask::StateCancelled);
    EXPECT_FALSE(form->handleFileCommand(51111));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
