// File transfer: offers both ways, in-band streams written on the
// connection thread, SOCKS5 streams on transfer threads of their own, and
// the pictures that arrive shown in the chat.
//
// Every stanza that acts on a task must come from the task's peer (the
// client already holds the answers to our own requests to the address
// asked, the proxy's activation result included), so no other JID can feed,
// end or redirect a transfer. The threads check the task's state before
// each block; a cancel or the teardown closes the task, which aborts its
// socket, so a thread blocked in a read ends at once.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "app/ChatConstants.h"
#include "app/MainForm.h"
#include "data/FileTask.h"
#include "data/JoinedRoom.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "foundation/Base64.h"
#include "foundation/Files.h"
#include "foundation/Folders.h"
#include "foundation/Jid.h"
#include "foundation/StringUtil.h"
#include "gui/ChatPanel.h"
#include "gui/EventScope.h"
#include "gui/FormManager.h"
#include "gui/Image.h"
#include "gui/LangTable.h"
#include "gui/PictureWidget.h"
#include "gui/Widget.h"
#include "screens/FileOfferForm.h"
#include "screens/FileTaskLabel.h"
#include "xmpp/Namespaces.h"

namespace {

// Moves each FileTask from offered to running and on to done, failed, cancelled or timed out.
// transfers_.tasks owns the tasks by stream id, and offers in both directions enter it through
// addTransfer. Handlers on the connection thread check sender, direction and state, then write
// in-band data themselves or hand blocking work to startTransferThread. Our requests carry a new
// request id, by which the answer finds its task. Several threads share the map, the streamhost
// and the thread list, each under its own mutex; endTransfers refuses new threads, closes the
// tasks and joins the threads last.
const char* const kIbb = "http://jabber.org/protocol/ibb";
const char* const kBytestreams = "http://jabber.org/protocol/bytestreams";
const char* const kFastMode = "http://affinix.com/jabber/stream";
const char kFeatureNegNamespace[] = "http://jabber.org/protocol/feature-neg";
const char kFileTransferNamespace[] = "http://jabber.org/protocol/si/profile/file-transfer";

// Stanza error conditions (XmppClient's numbers).
constexpr int kNotAllowed = 2;
constexpr int kInternalServerError = 5;
constexpr int kNotAcceptable = 8;
constexpr int kItemNotFound = 9;

// Compared with a contact's kind. Such a contact gets SOCKS5 before in-band, the reverse of the
// choice for others.
constexpr int kOwnClientKind = 7;
// Incoming offers waiting for the user's answer: each is a task, a line in
// a chat and a notice; more are refused.
constexpr int kMaxPendingOffers = 16;
constexpr int kMaxPendingOffersPerSender = 4;
constexpr int kOfferNotice = 305;
constexpr int kOfferUnansweredText = 616;
constexpr int kIbbBlockSize = 2048;
constexpr int kIbbPauseMs = 400;
// The in-band pause is slept in slices so a cancel ends the send at once.
constexpr int kPauseSliceMs = 50;
constexpr int kPngFormat = 1;

// The values of the first "stream-method" field of si/feature/x, in order;
// fields that give none of the two methods are passed over.
std::vector<String> StreamMethods(XmlView si, bool offer) {
    XmlView x = si.Child("feature", kFeatureNegNamespace).Child("x", kDataFormsNamespace);
    XmlView field;
    while (x.NextChild(field)) {
        if (!field.Is("field", kDataFormsNamespace) ||
            !(field.Attribute("var") == String("stream-method"))) {
            continue;
        }
        std::vector<String> methods;
        // An offer lists its methods as options, each with a value, while an answer carries the
        // one chosen method as the field's own value.
        if (offer) {
            XmlView option;
            while (field.NextChild(option)) {
                if (option.Is("option", kDataFormsNamespace)) {
                    methods.push_back(option.Child("value", kDataFormsNamespace).Text());
                }
            }
        } else {
            methods.push_back(field.Child("value", kDataFormsNamespace).Text());
        }
        // One known method is enough to return the whole list, unknown entries included, so
        // callers test it with Contains. If the first field holds only an unknown method and a
        // second one holds in-band, the second field's list is returned.
        for (const String& method : methods) {
            if (method == String(kIbb) || method == String(kBytestreams)) {
                return methods;
            }
        }
    }
    return {};
}

bool Contains(const std::vector<String>& list, const char* value) {
    return std::find(list.begin(), list.end(), String(value)) != list.end();
}

// The decoded bytes of a Base64 text.
std::vector<uint8_t> DecodeBase64(const String& text) {
    const std::string narrow = text.toUtf8Bytes();
    // Four characters decode to at most three bytes, and the 4 spare bytes cover rounding: 8
    // characters reserve 10 bytes for at most 6.
    std::vector<uint8_t> bytes(narrow.size() * 3 / 4 + 4);
    const int n = Base64Decode(narrow.data(), bytes.data(), static_cast<int>(narrow.size()));
    // A negative result from the decoder becomes an empty vector instead of a huge size.
    bytes.resize(static_cast<size_t>(std::max(n, 0)));
    return bytes;
}

// Goes by the ending alone, in any case: "A.PNG" counts, "a.jpeg" does not. Whether the content
// can be read as a picture shows later in Image::scaleFile.
bool IsPictureName(const String& name) {
    const String lower = name.toLowerCase();
    return lower.endsWith(".png") || lower.endsWith(".jpg") || lower.endsWith(".gif");
}

}  // namespace

// --- The transfer map ---

FileTask* MainForm::addTransfer(std::unique_ptr<FileTask> task) {
    std::lock_guard<Mutex> lock(transfers_.mutex);
    auto& slot = transfers_.tasks[task->Sid()];
    if (slot != nullptr) {
        // A task whose id is used again is set aside, not destroyed, because labels and threads
        // may still hold plain pointers to it.
        transfers_.replaced.push_back(std::move(slot));
    }
    slot = std::move(task);
    return slot.get();
}

FileTask* MainForm::findTransfer(const String& sid) {
    std::lock_guard<Mutex> lock(transfers_.mutex);
    auto found = transfers_.tasks.find(sid);
    // The pointer is used after the lock is released. A task must therefore not be deleted while
    // someone may hold it, which is why addTransfer sets old tasks aside and forgetOffer delays
    // its delete.
    return found == transfers_.tasks.end() ? nullptr : found->second.get();
}

std::vector<FileTask*> MainForm::transferList() {
    std::vector<FileTask*> tasks;
    std::lock_guard<Mutex> lock(transfers_.mutex);
    for (const auto& entry : transfers_.tasks) {
        tasks.push_back(entry.second.get());
    }
    return tasks;
}

FileTask* MainForm::findTransferByRequestId(const String& id) {
    // An empty id must not match a task that has no request id.
    if (id.isEmpty()) {
        return nullptr;
    }
    // The task's own lock is not taken under the map's.
    for (FileTask* task : transferList()) {
        if (task->RequestId() == id) {
            return task;
        }
    }
    return nullptr;
}

bool MainForm::fromPeer(FileTask* task, const String& from) {
    const String peer = NormalizeJid(task->PeerJid());
    const String sender = NormalizeJid(from);
    if (peer.isEmpty() || sender.isEmpty()) {
        return false;
    }
    // A peer stored without a resource accepts each of its resources, and one stored with a
    // resource accepts that one alone: peer a accepts a/x and a/y, peer a/x accepts just a/x. An
    // address that normalizes to nothing has been refused above.
    if (JidResource(peer).isEmpty()) {
        return BareJid(sender) == peer;
    }
    return sender == peer;
}

void MainForm::endTask(FileTask* task, int state) {
    // The state is set before the close. Closing wakes a blocked read in receiveFromBytestream,
    // which then finds the task ended and leaves that state in place.
    task->SetState(state);
    task->Close();
}

std::vector<String> MainForm::streamhost() {
    const Streamhost host = ownStreamhost();
    return {host.jid, host.host, host.port, host.zeroconf};
}

MainForm::Streamhost MainForm::ownStreamhost() {
    // The four strings are copied together under the lock, since onXmppStreamHost may replace them
    // while a transfer thread is using them. Callers keep the copy for the whole step.
    std::lock_guard<Mutex> lock(transfers_.streamhostMutex);
    return transfers_.streamhost;
}

bool MainForm::socks5UsableWith(const String& jid) {
    if (connector_.transport() == String(kHttpBinding)) {
        return false;
    }
    // A room's occupants share its bare address, so comparing bare addresses recognizes a peer
    // reached through a joined room. joinedRooms_ is read without a lock here; sendFile therefore
    // stores the result for onXmppFileTransferPeerInfo, which runs on the connection thread.
    const String bare = NormalizeJid(BareJid(jid));
    for (const auto& entry : joinedRooms_) {
        if (NormalizeJid(entry.first) == bare) {
            return false;
        }
    }
    return true;
}

// --- Offers and answers on the GUI thread ---

FileTask* MainForm::offerToSetAside(const String& from) {
    const String sender = NormalizeJid(BareJid(from));
    int all = 0;
    int fromSender = 0;
    FileTask* oldest = nullptr;
    FileTask* oldestOfSender = nullptr;
    // In the order the offers came.
    std::vector<std::pair<std::uint64_t, String>> order;
    // The map is sorted by stream id, so the order of arrival is rebuilt from the counter stored
    // with each offer.
    for (const auto& [sid, offer] : incomingOffers_) {
        order.emplace_back(offer.order, sid);
    }
    std::sort(order.begin(), order.end());
    for (const auto& entry : order) {
        FileTask* task = findTransfer(entry.second);
        // Answered offers stay in incomingOffers_ until endUnansweredOffers clears them, so they
        // are passed over and do not count.
        if (task == nullptr || task->State() != FileTask::StateOffered) {
            continue;
        }
        ++all;
        oldest = oldest == nullptr ? task : oldest;
        if (NormalizeJid(BareJid(task->PeerJid())) == sender) {
            ++fromSender;
            oldestOfSender = oldestOfSender == nullptr ? task : oldestOfSender;
        }
    }
    // The sender's own bound is tested first, so a flood from one contact pushes out that
    // contact's offers and not those of others. With 4 offers waiting from the sender, the oldest
    // of these goes, even when 16 wait in all. With 16 waiting and fewer than 4 from the sender,
    // the oldest of all goes. Otherwise the result is null and the new offer fits.
    if (fromSender >= kMaxPendingOffersPerSender) {
        return oldestOfSender;
    }
    return all >= kMaxPendingOffers ? oldest : nullptr;
}

void MainForm::endIncomingOffer(FileTask* task, bool forget) {
    // This erase is why endUnansweredOffers first collects the offers that are due: ending one
    // inside its loop could invalidate the iterator.
    incomingOffers_.erase(task->Sid());
    endTask(task, FileTask::StateTimedOut);
    client_.DeclineFileOffer(task->PeerJid(), task->RequestId());
    noteRefusal(RefusedOffers);
    // With forget the task and its chat line go at once, to make room for a new offer. Without it
    // the line stays visible as timed out, and only the last kEndedOffersKept of these are kept.
    if (forget) {
        forgetOffer(task);
        return;
    }
    endedOffers_.push_back(task->Sid());
    while (endedOffers_.size() > kEndedOffersKept) {
        FileTask* oldest = findTransfer(endedOffers_.front());
        endedOffers_.pop_front();
        // The stream id may have passed to a newer task since it was queued, so state and
        // direction are checked again before anything is removed.
        if (oldest != nullptr && oldest->State() == FileTask::StateTimedOut &&
            oldest->Direction() == FileTask::Receive) {
            forgetOffer(oldest);
        }
    }
}

bool MainForm::removeTaskLabel(ChatPanel* view, FileTask* task) {
    bool removed = false;
    // A null view starts at -1, so the loop does not run and the result is false. Going backwards
    // keeps the indexes still to be visited valid after a removal.
    for (int i = view == nullptr ? -1 : view->count() - 1; i >= 0; --i) {
        Widget* item = view->get(i);
        if (item != nullptr && item->isKindOf(WidgetType::FileTaskLabel) &&
            static_cast<FileTaskLabel*>(item)->task() == task) {
            view->remove(i);
            removed = true;
        }
    }
    return removed;
}

// Takes an ended offer out of the chat and out of the map. While the offer form still shows the
// task, nothing is removed, because the form holds a pointer to it.
void MainForm::forgetOffer(FileTask* task) {
    // A flood of offers would otherwise leave a task and a line each.
    if (fileOfferForm_ != nullptr && fileOfferForm_->task() == task) {
        return;
    }
    RosterItemInfo* contact = findContact(task->PeerJid());
    ChatPanel* view = contact != nullptr ? chatViewOf(contact) : nullptr;
    // The line is looked for in the contact's present chat first and, if it is not there, in all
    // chats. A true result also proves that view is not null, which the else branch relies on.
    if (!removeTaskLabel(view, task)) {
        for (const auto& entry : chatViews_) {
            removeTaskLabel(entry.second.get(), task);
        }
    } else if (view->count() == 0 && contact != currentChatContact_) {
        // A chat the offer alone opened goes with it.
        closeChat(contact);
    }
    std::unique_ptr<FileTask> gone;
    {
        std::lock_guard<Mutex> lock(transfers_.mutex);
        auto found = transfers_.tasks.find(task->Sid());
        // The pointer is compared as well as the id, so that another task stored under the same id
        // is not removed by mistake.
        if (found != transfers_.tasks.end() && found->second.get() == task) {
            gone = std::move(found->second);
            transfers_.tasks.erase(found);
        }
    }
    // The lines removed above are destroyed when the event ends, and they
    // leave the task's listeners then: the task goes after them.
    if (gone != nullptr) {
        EventScope::dispose(gone.release(),
                            [](void* doomed) { delete static_cast<FileTask*>(doomed); });
    }
}

void MainForm::addTransferLabel(RosterItemInfo* contact, FileTask* task) {
    if (ChatPanel* view = openChat(contact)) {
        auto* label = new FileTaskLabel();
        label->init(view, task);
        // All three events, key or pen, lead to the same command that opens the offer.
        for (int event : {WidgetEvent::Fire, WidgetEvent::AltSelect, WidgetEvent::PenDown}) {
            label->setCommand(event, kOpenOfferCommand);
        }
        view->addWidget(label);
    }
}

void MainForm::rpcOnXmppFileTransferOffer(RpcCall& call) {
    const String from = call.popString();
    const String id = call.popString();
    XmlElement si = call.popXml();
    XmlView file = si.Child("file", kFileTransferNamespace);
    const String sid = si.Attribute("id");
    const String name = file.Attribute("name");
    const std::string sizeText = file.Attribute("size").toUtf8Bytes();
    int64_t size = 0;
    // At most 18 digits are taken, and the largest such number fits 64 bits, so std::stoll below
    // cannot throw. "-1", "12k", an empty text and a 19-digit number are refused, while "0"
    // passes.
    bool sizeOk =
        !sizeText.empty() && sizeText.size() <= 18 &&
        std::all_of(sizeText.begin(), sizeText.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (sizeOk) {
        size = std::stoll(sizeText);
    }
    RosterItemInfo* contact = findContact(from);
    // An offer needs an id, a name, a readable size and a known contact. Everything else is turned
    // down before a task or a chat line is made for it.
    if (sid.isEmpty() || name.isEmpty() || !sizeOk || contact == nullptr) {
        client_.SendBadRequest(from, id);
        return;
    }
    // A live task keeps its stream: the threads that use it would find
    // another task under its id.
    if (FileTask* old = findTransfer(sid)) {
        const int state = old->State();
        if (state == FileTask::StateOffered || state == FileTask::StateRunning) {
            client_.SendBadRequest(from, id);
            return;
        }
        // An offer that ended unanswered gives its place and line to the
        // new one rather than stay beside it.
        if (state == FileTask::StateTimedOut && old->Direction() == FileTask::Receive) {
            forgetOffer(old);
        }
    }
    const std::vector<String> methods = StreamMethods(si.View(), true);
    const bool ibb = Contains(methods, kIbb);
    // SOCKS5 counts only if it can be used with this sender. An offer of SOCKS5 alone from a room
    // occupant is therefore refused below.
    const bool socks5 = Contains(methods, kBytestreams) && socks5UsableWith(from);
    if (!ibb && !socks5) {
        client_.SendBadRequest(from, id);
        return;
    }
    // Past a bound the oldest waiting offer goes, not the newest.
    if (FileTask* oldest = offerToSetAside(from)) {
        endIncomingOffer(oldest, true);
    }
    auto made = std::make_unique<FileTask>(sid, contact, name, size, id);
    // Ties the task to the sender's address as it stands in the offer; fromPeer compares later
    // stanzas with it.
    made->SetPeerJid(from);
    made->SetDescription(file.Child("desc", kFileTransferNamespace).Text());
    if (ibb) {
        made->SetMethod(FileTask::MethodIbb);
    }
    if (socks5) {
        made->SetMethod(FileTask::MethodSocks5);
    }
    made->SetState(FileTask::StateOffered);
    FileTask* task = addTransfer(std::move(made));
    // The deadline is for endUnansweredOffers, and the rising counter gives offerToSetAside the
    // order of arrival.
    incomingOffers_[sid] = {clock_.nowMs() + kOfferAnswerWaitMs, incomingOfferCount_++};

    addTransferLabel(contact, task);
    announceIncoming(contact, GetLangString(kOfferNotice));
}

void MainForm::acceptFileTransfer(FileTask* task, const String& folder) {
    // Only a waiting incoming offer can be accepted. A second accept of the same task finds it
    // running and changes nothing.
    if (task == nullptr || task->Direction() != FileTask::Receive ||
        task->State() != FileTask::StateOffered || folder.isEmpty()) {
        return;
    }
    String dir = folder;
    if (!dir.endsWith("/")) {
        dir += "/";
    }
    // The name is the offered one's safe last part, and never that of a
    // file already there.
    if (task->ReserveTarget(dir) != 0) {
        endTask(task, FileTask::StateFailed);
        client_.SendIqError(task->PeerJid(), task->RequestId(), kInternalServerError);
        return;
    }
    // Pictures may take four fifths of the screen, so a width of 240 gives 192, and never less
    // than 1. The bounds are worked out here because processReceivedFile, which reads them, runs
    // on other threads.
    transfers_.pictureWidth = std::max(1, ScreenWidth() * 4 / 5);
    transfers_.pictureHeight = std::max(1, ScreenHeight() * 4 / 5);
    // Must come before the answer is sent: the peer may open its stream at once, and onXmppIbbOpen
    // and socks5ReceiveThread refuse a task that is not running.
    task->SetState(FileTask::StateRunning);
    // The record as it is now: the one the task began with may have gone.
    const RosterItemInfo* peer = findContact(task->PeerJid());
    const bool ownClient = peer != nullptr && peer->kind == kOwnClientKind;
    const bool ibb = task->HasMethod(FileTask::MethodIbb) != 0;
    const bool socks5 = task->HasMethod(FileTask::MethodSocks5) != 0;
    String method;
    // If both methods were offered, an own client gets SOCKS5 and other contacts get in-band; with
    // one method offered, that one is taken either way.
    if (ownClient) {
        method = socks5 ? kBytestreams : (ibb ? kIbb : "");
    } else {
        method = ibb ? kIbb : (socks5 ? kBytestreams : "");
    }
    client_.AcceptFileOffer(task->PeerJid(), task->RequestId(), method);
}

void MainForm::declineFileTransfer(FileTask* task) {
    if (task == nullptr) {
        return;
    }
    // The entry in incomingOffers_ is left behind; the next run of endUnansweredOffers drops it
    // because the task is no longer offered.
    endTask(task, FileTask::StateCancelled);
    client_.DeclineFileOffer(task->PeerJid(), task->RequestId());
}

FileTask* MainForm::sendFile(RosterItemInfo* contact, const String& path, const String& method,
                             const String& description) {
    // A local name that is not UTF-8 goes out with replacement characters.
    const String name = ShownFileName(FileNameOfPath(path));
    if (contact == nullptr || name.isEmpty()) {
        return nullptr;
    }
    // The address in use now is preferred to the one in the contact list, and the task keeps it as
    // its peer for the whole transfer.
    const String peer = contact->activeJid.isEmpty() ? contact->jid : contact->activeJid;
    auto made = std::make_unique<FileTask>(RandomAlphanumeric(6), contact, path, name);
    made->SetPeerJid(peer);
    made->SetDescription(description);
    made->SetState(FileTask::StateOffered);
    {
        std::lock_guard<Mutex> lock(transfers_.mutex);
        // Stored before the request goes out, because onXmppFileTransferPeerInfo reads the choice
        // on the connection thread as soon as the answer arrives.
        transfers_.sendChoices[made->Sid()] = {socks5UsableWith(peer),
                                               contact->kind == kOwnClientKind};
    }
    // The task must be in the map before a request is sent, since the answer is matched by
    // searching the tasks for its request id.
    FileTask* task = addTransfer(std::move(made));
    // Without a given method the peer is first asked for its features, and the offer follows in
    // onXmppFileTransferPeerInfo. With one, the offer goes out at once and names that method
    // alone.
    if (method.isEmpty()) {
        client_.RequestDiscoInfo(peer, task->NewRequestId());
    } else {
        const char* chosen = method == String("ibb") ? kIbb : kBytestreams;
        client_.OfferFile(peer, task->NewRequestId(), task->Sid(), name, task->Size(), description,
                          {String(chosen)});
    }
    addTransferLabel(contact, task);
    offerDeadlines_[task->Sid()] = clock_.nowMs() + kOfferAnswerWaitMs;
    return task;
}

void MainForm::endUnansweredOffers() {
    const std::int64_t now = clock_.nowMs();
    for (auto it = offerDeadlines_.begin(); it != offerDeadlines_.end();) {
        FileTask* task = findTransfer(it->first);
        // An outgoing entry stays only while its task is still offered and its time is not up. If
        // the offer was answered or ended in some other way, the entry is erased without a notice.
        const bool waiting = task != nullptr && task->State() == FileTask::StateOffered;
        if (waiting && now < it->second) {
            ++it;
            continue;
        }
        if (waiting) {
            // An answer that comes later finds the task ended and is refused.
            endTask(task, FileTask::StateTimedOut);
            showNotice(GetLangString(kOfferUnansweredText));
            RepaintIfCurrent(this);
        }
        it = offerDeadlines_.erase(it);
    }
    // Offers that are due are gathered first and ended after the loop, because endIncomingOffer
    // changes the map being walked.
    std::vector<FileTask*> due;
    for (auto it = incomingOffers_.begin(); it != incomingOffers_.end();) {
        FileTask* task = findTransfer(it->first);
        if (task == nullptr || task->State() != FileTask::StateOffered) {
            it = incomingOffers_.erase(it);
            continue;
        }
        if (now >= it->second.deadlineMs) {
            due.push_back(task);
        }
        ++it;
    }
    for (FileTask* task : due) {
        // The line stays in the chat, so the user can see that an offer came and ran out.
        endIncomingOffer(task, false);
    }
    if (!due.empty()) {
        RepaintIfCurrent(this);
    }
}

// --- The peer's requests and the answers to ours: connection thread ---

void MainForm::onXmppIbbOpen(const String& from, const String& id, XmlView open) {
    FileTask* task = findTransfer(open.Attribute("sid"));
    // A writer that exists means the stream is already open, so a second open for the same task is
    // refused instead of starting the file again.
    if (task == nullptr || !fromPeer(task, from) || task->Direction() != FileTask::Receive ||
        task->State() != FileTask::StateRunning || task->Writer() != nullptr) {
        client_.SendIqError(from, id, kNotAllowed);
        return;
    }
    if (task->OpenTarget() != 0) {
        endTask(task, FileTask::StateFailed);
        client_.SendIqError(from, id, kInternalServerError);
        return;
    }
    task->SetState(FileTask::StateRunning);
    client_.SendIqResult(from, id);
}

void MainForm::onXmppIbbData(const String& from, const String& id, XmlView data, bool inIq) {
    // Data may arrive in an iq or in a message, and the error goes back in the same kind of
    // stanza.
    auto refuse = [&](int condition) {
        inIq ? client_.SendIqError(from, id, condition)
             : client_.SendMessageError(from, id, condition);
    };
    FileTask* task = findTransfer(data.Attribute("sid"));
    // The shared pointer keeps the writer alive through this call, even if another thread closes
    // the task meanwhile.
    std::shared_ptr<FileWriter> writer = task != nullptr ? task->Writer() : nullptr;
    if (task == nullptr || !fromPeer(task, from) || writer == nullptr ||
        task->State() != FileTask::StateRunning) {
        refuse(kNotAllowed);
        return;
    }
    std::vector<uint8_t> bytes = DecodeBase64(data.Text());
    const int64_t count = static_cast<int64_t>(bytes.size());
    // More than the offer declared is not the file that was accepted.
    if (task->Transferred() + count > task->Size()) {
        endTask(task, FileTask::StateFailed);
        refuse(kNotAcceptable);
        return;
    }
    if (count > 0 && writer->write(bytes.data(), 0, static_cast<int>(count)) != count) {
        endTask(task, FileTask::StateFailed);
        refuse(kInternalServerError);
        return;
    }
    task->AddTransferred(count);
    // The confirmation follows the write, so a peer that waits for it sends no faster than the
    // file is written. Data that came in a message gets no reply on success.
    if (inIq) {
        client_.SendIqResult(from, id);
    }
}

void MainForm::onXmppIbbClose(const String& from, const String& id, XmlView close) {
    FileTask* task = findTransfer(close.Attribute("sid"));
    if (task == nullptr || !fromPeer(task, from)) {
        client_.SendIqError(from, id, kNotAllowed);
        return;
    }
    // A close for a stream that has already ended changes nothing.
    if (task->State() == FileTask::StateRunning) {
        // Only a complete file counts as done: a close after 4096 of 5000 bytes makes the task
        // failed.
        if (task->Transferred() == task->Size()) {
            endTask(task, FileTask::StateDone);
            if (task->Direction() == FileTask::Receive) {
                // Runs after endTask, so the picture is read from a file whose task has already
                // been closed.
                processReceivedFile(task);
            }
        } else {
            endTask(task, FileTask::StateFailed);
        }
    }
    client_.SendIqResult(from, id);
}

void MainForm::onXmppFileTransferAccepted(const String& from, const String& id, XmlView si) {
    FileTask* task = findTransferByRequestId(id);
    if (task == nullptr || task->Direction() != FileTask::Send || !fromPeer(task, from) ||
        task->State() != FileTask::StateOffered) {
        client_.SendIqError(from, id, kNotAllowed);
        return;
    }
    const std::vector<String> chosen = StreamMethods(si, false);
    // In-band goes straight to running and opens the stream. With SOCKS5 the task stays offered
    // until the proxy has activated the stream, because socks5SendThread and bytestreamSendThread
    // both require that state; the offer's deadline thus covers the set-up too.
    if (Contains(chosen, kIbb)) {
        task->SetState(FileTask::StateRunning);
        client_.IbbOpen(task->PeerJid(), task->NewRequestId(), task->Sid(), kIbbBlockSize);
        return;
    }
    const Streamhost host = ownStreamhost();
    // Without a known streamhost there is nothing to offer the peer, so SOCKS5 is refused even if
    // it was chosen.
    if (Contains(chosen, kBytestreams) && !host.jid.isEmpty()) {
        client_.OfferStreamhost(task->PeerJid(), task->NewRequestId(), task->Sid(), host.jid,
                                host.host, host.port, host.zeroconf);
        return;
    }
    client_.SendIqError(from, id, kNotAllowed);
}

void MainForm::onXmppIbbOpened(const String& from, const String& id) {
    FileTask* task = findTransferByRequestId(id);
    if (task == nullptr || !fromPeer(task, from) || task->Direction() != FileTask::Send) {
        return;
    }
    task->SetState(FileTask::StateRunning);
    startSendThread(task);
}

void MainForm::onXmppFileTransferError(const String& from, const String& id, XmlView error) {
    FileTask* task = findTransferByRequestId(id);
    if (task == nullptr) {
        return;
    }
    // The activation goes to the proxy, every other request to the peer;
    // the client has held each answer to the address asked already.
    const Streamhost host = ownStreamhost();
    if (!fromPeer(task, from) && !(NormalizeJid(from) == NormalizeJid(host.jid))) {
        return;
    }
    endTask(task, FileTask::StateForPeerError(error));
}

void MainForm::onXmppStreamHost(const String& from, const String& id, XmlView streamhost) {
    std::lock_guard<Mutex> lock(transfers_.streamhostMutex);
    transfers_.streamhost = {streamhost.Attribute("jid"), streamhost.Attribute("host"),
                             streamhost.Attribute("port"), streamhost.Attribute("zeroconf")};
}

void MainForm::onXmppBytestreamProxy(const String& jid) {
    // bytestreamProxy_ is the GUI thread's; the proxy found here is asked at
    // once and its answer kept as the streamhost.
    client_.QueryStreamhost(jid);
}

void MainForm::onXmppStreamHostUsed(const String& jid, const String& id) {
    // Connecting to the proxy can block, which must not hold up the connection thread. The strings
    // are captured by value because the references end with this call.
    startTransferThread([this, jid, id] { socks5SendThread(jid, id); });
}

void MainForm::onXmppStreamActivated(const String& from, const String& id) {
    startTransferThread([this, from, id] { bytestreamSendThread(from, id); });
}

void MainForm::onXmppStreamHostOffer(const String& from, const String& id, XmlView query) {
    // The view depends on the stanza, which need not outlive this call, so the thread gets the
    // text with its namespaces and parses it again.
    const String copy = query.ToStringWithNamespaces();
    startTransferThread([this, from, id, copy] { socks5ReceiveThread(from, id, copy); });
}

void MainForm::onXmppFileTransferPeerInfo(const String& from, const String& id, XmlView query) {
    FileTask* task = findTransferByRequestId(id);
    if (task == nullptr || !fromPeer(task, from) || task->Direction() != FileTask::Send ||
        task->State() != FileTask::StateOffered) {
        return;
    }
    bool peerIbb = false;
    XmlView feature;
    while (query.NextChild(feature)) {
        if (feature.Is("feature", kDiscoInfoNamespace) &&
            feature.Attribute("var") == String(kIbb)) {
            peerIbb = true;
        }
    }
    SendChoice choice;
    {
        std::lock_guard<Mutex> lock(transfers_.mutex);
        choice = transfers_.sendChoices[task->Sid()];
    }
    std::vector<String> methods;
    // In-band is part of every offer, and SOCKS5 goes before it when usable and either the contact
    // is an own client or the peer does not list in-band. For another contact that lists in-band,
    // the offer is in-band alone; for one that does not, it is SOCKS5, then in-band.
    if (choice.socks5Usable && (choice.ownClient || !peerIbb)) {
        methods.push_back(kBytestreams);
    }
    methods.push_back(kIbb);
    // The feature request's id has served its purpose; the offer gets a new one, by which
    // onXmppFileTransferAccepted finds the task.
    client_.OfferFile(task->PeerJid(), task->NewRequestId(), task->Sid(), task->FileName(),
                      task->Size(), task->Description(), methods);
}

// --- Transfer threads ---

void MainForm::startTransferThread(std::function<void()> body) {
    std::lock_guard<Mutex> lock(transfers_.threadsMutex);
    // Checked under the same lock that endTransfers uses, so a thread either is in the list to be
    // joined or is not started at all.
    if (transfers_.ended) {
        return;
    }
    transfers_.threads.push_back(std::make_unique<WorkerThread>(std::move(body)));
    transfers_.threads.back()->start();
}

int MainForm::transferThreadCount() {
    std::lock_guard<Mutex> lock(transfers_.threadsMutex);
    return static_cast<int>(transfers_.threads.size());
}

void MainForm::startSendThread(FileTask* task) {
    // From its start to its end an unanswered keep-alive ping does not count
    // as a broken connection: the send fills the stream.
    ++inBandSends_;
    // The count is raised before the thread starts and lowered after ibbSendThread returns,
    // whichever way it ends, so it stays balanced.
    startTransferThread([this, task] {
        ibbSendThread(task);
        --inBandSends_;
    });
}

void MainForm::ibbSendThread(FileTask* task) {
    if (task->OpenSource() != 0) {
        endTask(task, FileTask::StateFailed);
        return;
    }
    std::shared_ptr<FileReader> reader = task->Reader();
    std::vector<uint8_t> block(FileTask::ChunkSize);
    // Base64 makes four characters of three bytes, and the extra 8 leave room for padding and the
    // closing zero that String needs. A block of 2048 bytes becomes 2732 characters, and the
    // buffer would hold 2738.
    std::vector<char> text(FileTask::ChunkSize * 4 / 3 + 8);
    const String peer = task->PeerJid();
    while (task->State() == FileTask::StateRunning && reader != nullptr) {
        const int n = reader->read(block.data(), 0, FileTask::ChunkSize);
        // Zero is the end of the file and a negative count is a read error; only the first can
        // lead to the done state below.
        if (n == 0) {
            break;
        }
        if (n < 0) {
            task->SetState(FileTask::StateFailed);
            break;
        }
        Base64Encode(block.data(), text.data(), n);
        // The client returns 0 when the block could not be sent, and the loop ends without
        // counting it.
        if (client_.IbbSendData(peer, task->NewRequestId(), task->Sid(), task->NextSequence(),
                                String(text.data())) == 0) {
            task->SetState(FileTask::StateFailed);
            break;
        }
        task->AddTransferred(n);
        // A full pause is eight slices of 50 ms. The state is checked before each, so a cancel is
        // noticed after one slice at most.
        for (int waited = 0; waited < kIbbPauseMs && task->State() == FileTask::StateRunning;
             waited += kPauseSliceMs) {
            WorkerThread::sleep(kPauseSliceMs);
        }
    }
    // A cancel or an error during the loop has already set the final state, and it must not be
    // overwritten with done.
    if (task->State() == FileTask::StateRunning) {
        task->SetState(FileTask::StateDone);
    }
    task->Close();
    // The close is sent after a failure or a cancel too, so the peer is told that no more blocks
    // will follow.
    client_.IbbClose(peer, task->NewRequestId(), task->Sid());
}

void MainForm::socks5SendThread(const String& jid, const String& id) {
    FileTask* task = findTransferByRequestId(id);
    if (task == nullptr) {
        return;
    }
    // The same answer also arrives when this side is the receiver and offered its own streamhost;
    // the flag set in socks5ReceiveThread tells the two cases apart.
    if (task->FastMode()) {
        fastModeReceive(task, id);
        return;
    }
    // A transfer cancelled meanwhile keeps its end.
    if (task->Direction() != FileTask::Send || task->State() != FileTask::StateOffered) {
        return;
    }
    const Streamhost host = ownStreamhost();
    // The peer may only use the streamhost we offered.
    if (host.jid.isEmpty() || !(NormalizeJid(jid) == NormalizeJid(host.jid))) {
        endTask(task, FileTask::StateFailed);
        return;
    }
    // Connecting may take long, so the state is tested again afterwards. If the transfer was
    // cancelled or timed out meanwhile, endTask closes the new socket and keeps that state instead
    // of calling it failed.
    if (task->OpenBytestream(host.host, host.port, task->Sid(), client_.FullJid(),
                             task->PeerJid()) != 0 ||
        task->State() != FileTask::StateOffered) {
        endTask(task,
                task->State() == FileTask::StateOffered ? FileTask::StateFailed : task->State());
        return;
    }
    // The proxy must activate the stream before it relays data. The result carries this new
    // request id back to bytestreamSendThread, which sends the file.
    client_.ActivateBytestream(host.jid, task->NewRequestId(), task->Sid(), task->PeerJid());
}

void MainForm::bytestreamSendThread(const String& from, const String& id) {
    FileTask* task = findTransferByRequestId(id);
    // A fast-mode task also asks for activation, but it receives; fastModeReceive carries on with
    // it, so it is passed over here.
    if (task == nullptr || task->FastMode() || task->Direction() != FileTask::Send ||
        task->State() != FileTask::StateOffered) {
        return;
    }
    if (task->OpenSource() != 0) {
        endTask(task, FileTask::StateFailed);
        return;
    }
    task->SetState(FileTask::StateRunning);
    std::shared_ptr<FileReader> reader = task->Reader();
    std::shared_ptr<Socks5Socket> socket = task->Bytestream();
    std::shared_ptr<std::vector<uint8_t>> buffer = task->StreamBuffer();
    // The local shared pointers keep reader, socket and buffer alive while a cancel closes the
    // task from another thread. If one is already missing, there is nothing to send with.
    if (reader == nullptr || socket == nullptr || buffer == nullptr) {
        endTask(task, FileTask::StateFailed);
        return;
    }
    while (task->State() == FileTask::StateRunning) {
        const int n = reader->read(buffer->data(), 0, FileTask::ChunkSize);
        if (n <= 0) {
            if (n < 0) {
                task->SetState(FileTask::StateFailed);
            }
            break;
        }
        // A short write means that the socket failed or was aborted, so the rest of the block is
        // not tried again.
        if (socket->Write(buffer->data(), 0, n) != n) {
            endTask(task, FileTask::StateFailed);
            return;
        }
        task->AddTransferred(n);
    }
    if (task->State() == FileTask::StateRunning) {
        // The proxy relays the tail only once the stream has ended.
        socket->EndStream();
        // If the file gave fewer or more bytes than the offer declared, the transfer is failed
        // although no read or write went wrong.
        task->SetState(task->Transferred() == task->Size() ? FileTask::StateDone
                                                           : FileTask::StateFailed);
    }
    task->Close();
}

// The last part of both SOCKS5 receive paths. The caller must have connected the bytestream and
// opened the target file, or the task ends as failed.
void MainForm::receiveFromBytestream(FileTask* task) {
    std::shared_ptr<Socks5Socket> socket = task->Bytestream();
    std::shared_ptr<FileWriter> writer = task->Writer();
    std::shared_ptr<std::vector<uint8_t>> buffer = task->StreamBuffer();
    if (socket == nullptr || writer == nullptr || buffer == nullptr) {
        endTask(task, FileTask::StateFailed);
        return;
    }
    // Never more than the offer declared: what follows is not read.
    while (task->State() == FileTask::StateRunning && task->Transferred() < task->Size()) {
        const int64_t left = task->Size() - task->Transferred();
        // The last read asks only for what is missing: with 5000 declared and 4096 received, at
        // most 904 bytes. A task of size 0 skips the loop and is complete at once.
        const int want = static_cast<int>(std::min<int64_t>(FileTask::ChunkSize, left));
        const int n = socket->Read(buffer->data(), 0, want);
        // An end of stream and a read error are treated alike here; the byte count below decides
        // whether the file is whole.
        if (n <= 0) {
            break;
        }
        if (writer->write(buffer->data(), 0, n) != n) {
            endTask(task, FileTask::StateFailed);
            return;
        }
        task->AddTransferred(n);
    }
    // The transfer was ended from elsewhere during a read, and the state set there is kept.
    if (task->State() != FileTask::StateRunning) {
        task->Close();
        return;
    }
    const bool whole = task->Transferred() == task->Size();
    endTask(task, whole ? FileTask::StateDone : FileTask::StateFailed);
    if (whole) {
        processReceivedFile(task);
    }
}

void MainForm::socks5ReceiveThread(const String& from, const String& id, const String& text) {
    XmlView query;
    // The view reads from text, which must stay alive as long as query is used.
    query.Init(text.c_str(), 0, text.length());
    FileTask* task = findTransfer(query.Attribute("sid"));
    // The task must have been accepted and must not have a stream yet. The writer and bytestream
    // tests keep a second offer, in-band or SOCKS5, from taking over a transfer under way.
    if (task == nullptr || !fromPeer(task, from) || task->Direction() != FileTask::Receive ||
        task->State() != FileTask::StateRunning || task->Writer() != nullptr ||
        task->Bytestream() != nullptr) {
        client_.SendIqError(from, id, kNotAcceptable);
        return;
    }
    const String own = client_.FullJid();
    const Streamhost ours = ownStreamhost();
    bool proxied = false;
    XmlView host;
    while (query.NextChild(host)) {
        if (!host.Is("streamhost", kBytestreamsNamespace)) {
            continue;
        }
        // A streamhost marked as a proxy rules out the turned-around connection below, even if
        // connecting to this host fails.
        if (!host.Child("proxy", kFastMode).IsEmpty()) {
            proxied = true;
        }
        if (task->State() != FileTask::StateRunning) {
            return;
        }
        // Hosts are tried in the order given, and the first that connects is used. The side that
        // offered the streamhost is named first, here the peer and in socks5SendThread ourselves;
        // both ends must use the same order, because the SOCKS5 address is derived from it.
        if (task->OpenBytestream(host.Attribute("host"), host.Attribute("port"), task->Sid(),
                                 task->PeerJid(), own) != 0) {
            continue;
        }
        client_.SendStreamhostUsed(from, id, host.Attribute("jid"));
        if (task->OpenTarget() != 0) {
            endTask(task, FileTask::StateFailed);
            client_.SendIqError(from, id, kInternalServerError);
            return;
        }
        receiveFromBytestream(task);
        return;
    }
    // A cancel while the hosts were tried has already ended the task, so no other way is tried.
    if (task->State() != FileTask::StateRunning) {
        return;
    }
    if (!query.Child("fast", kFastMode).IsEmpty() && !ours.host.isEmpty() && !proxied) {
        // Turned around: the peer connects to our streamhost instead.
        task->SetFastMode(true);
        // The fast-mode flag is set before this request goes out, since the answer may arrive at
        // once on another thread and socks5SendThread picks its path by the flag. The task stays
        // running, as fastModeReceive expects.
        client_.OfferStreamhost(task->PeerJid(), task->NewRequestId(), task->Sid(), ours.jid,
                                ours.host, ours.port, ours.zeroconf);
        return;
    }
    // No host could be reached and turning around is not possible, so the peer is told that none
    // of its streamhosts worked.
    endTask(task, FileTask::StateFailed);
    client_.SendIqError(from, id, kItemNotFound);
}

void MainForm::fastModeReceive(FileTask* task, const String& id) {
    const Streamhost host = ownStreamhost();
    const String peer = task->PeerJid();
    if (task->Direction() != FileTask::Receive || task->State() != FileTask::StateRunning) {
        return;
    }
    // Our address comes first here although we receive, because this time the streamhost was
    // offered by us.
    if (task->OpenBytestream(host.host, host.port, task->Sid(), client_.FullJid(), peer) != 0) {
        endTask(task, FileTask::StateFailed);
        client_.SendIqError(peer, id, kInternalServerError);
        return;
    }
    client_.ActivateBytestream(host.jid, task->NewRequestId(), task->Sid(), peer);
    if (task->OpenTarget() != 0) {
        endTask(task, FileTask::StateFailed);
        client_.SendIqError(peer, id, kInternalServerError);
        return;
    }
    // The peer's first byte only marks the activation.
    std::shared_ptr<Socks5Socket> socket = task->Bytestream();
    uint8_t mark = 0;
    // The mark is neither written to the file nor counted, so the transferred size still matches
    // the offer. Waiting for it also keeps the file data from being read before the stream is
    // active.
    if (socket == nullptr || socket->Read(&mark, 0, 1) != 1) {
        // A cancel aborts this read as well; its state is kept, and failed is set only if the task
        // was still running.
        endTask(task,
                task->State() == FileTask::StateRunning ? FileTask::StateFailed : task->State());
        return;
    }
    receiveFromBytestream(task);
}

// --- Received pictures ---

void MainForm::processReceivedFile(FileTask* task) {
    const String name = task->FileName();
    // Other files are complete by now and need no further step.
    if (!IsPictureName(name)) {
        return;
    }
    const String path = task->Path();
    const String scaled = ImageCacheFolder() + SafeFileName(name) + ".scale";
    const int width = std::max(1, transfers_.pictureWidth.load());
    const int height = std::max(1, transfers_.pictureHeight.load());
    if (Image::scaleFile(path, scaled, width, height, false, kPngFormat) != 0) {
        // A partly written scaled file must not stay in the cache. The received file itself is
        // untouched, and its line stays in the chat.
        FileDelete(scaled);
        return;
    }
    // This runs on the connection thread or a transfer thread, where widgets must not be touched,
    // so the result is queued for the handler below. That handler has to pop path, scaled path and
    // stream id in the order they are added here.
    RpcCall call(&EventBodies::rpcProcessReceivedImage, "MainForm::rpcProcessReceivedImage");
    call.addString(path);
    call.addString(scaled);
    call.addString(task->Sid());
    callQueue_.post(std::move(call));
}

void MainForm::rpcProcessReceivedImage(RpcCall& call) {
    // The original path is not needed here, but it has to be popped to reach the values behind it.
    call.popString();
    const String scaled = call.popString();
    FileTask* task = findTransfer(call.popString());
    std::unique_ptr<Image> image = Image::load(scaled);
    // The scaled copy is needed only for loading, so it is deleted even when the load fails or the
    // chat is gone.
    FileDelete(scaled);
    // The record may have gone since; the task's JID finds the one now.
    RosterItemInfo* contact = task != nullptr ? findContact(task->PeerJid()) : nullptr;
    ChatPanel* view = contact != nullptr ? chatViewOf(contact) : nullptr;
    if (image == nullptr || view == nullptr) {
        return;
    }
    // Searches from the newest line back for the task's label. If there is none, the picture is
    // not shown and the unique_ptr frees it.
    for (int i = view->count() - 1; i >= 0; --i) {
        Widget* item = view->get(i);
        if (item == nullptr || !item->isKindOf(WidgetType::FileTaskLabel) ||
            static_cast<FileTaskLabel*>(item)->task() != task) {
            continue;
        }
        auto* picture = new PictureWidget();
        // release() gives up the image, and setOwnsImage makes the widget responsible for freeing
        // it.
        picture->init(view, image.release(), true);
        picture->setOwnsImage(true);
        // The index after the label puts the picture directly below the file's line, even if other
        // messages have come since.
        view->insert(i + 1, picture);
        invalidate();
        return;
    }
}

// --- Teardown ---

void MainForm::endTransfers() {
    std::vector<std::unique_ptr<WorkerThread>> threads;
    {
        std::lock_guard<Mutex> lock(transfers_.threadsMutex);
        transfers_.ended = true;
        // The threads are moved out under the lock and joined without it, so a call to
        // startTransferThread in the meantime is not blocked; it finds ended set and returns.
        threads.swap(transfers_.threads);
    }
    std::vector<FileTask*> tasks;
    {
        std::lock_guard<Mutex> lock(transfers_.mutex);
        for (const auto& entry : transfers_.tasks) {
            tasks.push_back(entry.second.get());
        }
    }
    for (FileTask* task : tasks) {
        const int state = task->State();
        // Finished tasks keep their result, and only live ones become cancelled, which stops the
        // loops that check the state before each block.
        if (state == FileTask::StateOffered || state == FileTask::StateRunning) {
            task->SetState(FileTask::StateCancelled);
        }
        task->Close();
    }
    // Joining comes last: before the tasks are closed, a thread blocked in a socket read could
    // keep this waiting.
    for (auto& thread : threads) {
        thread->join();
    }
}
