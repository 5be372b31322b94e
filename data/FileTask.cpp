#include "data/FileTask.h"

#include <algorithm>
#include <mutex>

#include "foundation/Files.h"
#include "foundation/StringUtil.h"

namespace {

using Lock = std::lock_guard<Mutex>;

// The socket's own Close must not run while a transfer loop is inside a read
// or write; Abort may, and ends such a call at once. The last holder's
// destructor then closes it.
void LetGo(std::shared_ptr<Socks5Socket>& socket) {
    if (socket != nullptr) {
        socket->Abort();
        socket.reset();
    }
}

}  // namespace

namespace {

// What of an offer's description the chat and the offer's screen show, and
// of a name that gives no file name.
constexpr int kDescriptionUnitsShown = 300;
constexpr int kNameUnitsShown = 200;

// An offered name as it is shown: the name the file will be saved under, so
// that what the user accepts is what lands on the disk (a line break, a
// direction control that would make "photo<U+202E>gnp.exe" read as
// "photoexe.png", a name too long for the disk), through the gate of others'
// words too, which the disk's rules leave nothing to do but for characters
// above U+FFFF such as the tags. A name that gives no file name is shown as
// the gate leaves it.
String ShownOfferedName(const String& offered) {
    const String local = FileTask::LocalFileNameFor(offered);
    return local.isEmpty() ? OutsideText(offered, kNameUnitsShown)
                           : OutsideText(local, local.length());
}

}  // namespace

FileTask::FileTask(const String& sid, RosterItemInfo* peer, const String& fileName, int64_t size,
                   const String& requestId)
    : peer_(peer),
      sid_(sid),
      fileName_(ShownOfferedName(fileName)),
      requestId_(requestId),
      size_(size),
      direction_(Receive) {}

FileTask::FileTask(const String& sid, RosterItemInfo* peer, const String& localPath,
                   const String& fileName)
    : peer_(peer),
      sid_(sid),
      fileName_(fileName),
      path_(localPath),
      size_(FileLength(localPath)),
      direction_(Send) {
    NewRequestId();
}

FileTask::~FileTask() {
    LetGo(bytestream_);
}

int FileTask::State() {
    return Locked(state_);
}

int64_t FileTask::Transferred() {
    return Locked(transferred_);
}

String FileTask::FileName() {
    return Locked(fileName_);
}

String FileTask::Path() {
    return Locked(path_);
}

void FileTask::SetPath(const String& path) {
    Store(path_, path);
}

String FileTask::RequestId() {
    return Locked(requestId_);
}

String FileTask::Description() {
    return Locked(description_);
}

PeerText FileTask::ShownDescription() {
    return OutsideText(Description(), kDescriptionUnitsShown);
}

void FileTask::SetDescription(const String& description) {
    Store(description_, description);
}

bool FileTask::FastMode() {
    return Locked(fastMode_);
}

void FileTask::SetFastMode(bool fast) {
    Store(fastMode_, fast);
}

String FileTask::PeerJid() {
    return Locked(peerJid_);
}

void FileTask::SetPeerJid(const String& jid) {
    Store(peerJid_, jid);
}

String FileTask::LocalFileNameFor(const String& offered) {
    int end = offered.length();
    int start = end;
    while (start > 0 && offered.charAt(start - 1) != u'/' && offered.charAt(start - 1) != u'\\') {
        --start;
    }
    String last = offered.substring(start, end);
    if (last.isEmpty() || last == String(".") || last == String("..")) {
        return String();
    }
    return FitFileName(SafeFileName(last), kDefaultMaxFileNameBytes);
}

int FileTask::SetSaveFolder(const String& folder) {
    Lock lock(mutex_);
    String name = LocalFileNameFor(fileName_);
    if (name.isEmpty()) {
        return -1;
    }
    path_ = folder + name;
    return 0;
}

int FileTask::ReserveTarget(const String& folder) {
    String name = LocalFileNameFor(FileName());
    if (name.isEmpty()) {
        return -1;
    }
    // "photo.tar.gz" tries "photo_2.tar.gz": the number goes before the
    // extension, and each try fits the folder's file system.
    const int most = MaxFileNameBytes(folder);
    constexpr int kTries = 1000;
    for (int n = 1; n <= kTries; ++n) {
        String candidate = FitFileName(name, most, n == 1 ? String() : String("_") + n);
        int created = FileCreateNew(folder + candidate);
        if (created == 0) {
            SetPath(folder + candidate);
            if (!(candidate == FileName())) {
                SetFileName(candidate);
            }
            return 0;
        }
        // Only a taken name is worth another number.
        if (created != -2) {
            return -1;
        }
    }
    return -1;
}

void FileTask::SetMethod(int index) {
    Lock lock(mutex_);
    if (index == MethodIbb || index == MethodSocks5) {
        methods_[index] = true;
    }
}

int FileTask::HasMethod(int index) {
    Lock lock(mutex_);
    return (index == MethodIbb || index == MethodSocks5) && methods_[index] ? 1 : 0;
}

int32_t FileTask::NextSequence() {
    Lock lock(mutex_);
    return sequence_++;
}

void FileTask::SetState(int state) {
    {
        Lock lock(mutex_);
        if (state_ != StateOffered && state_ != StateRunning) {
            return;
        }
        state_ = state;
    }
    NotifyListeners();
}

void FileTask::SetTransferred(int64_t bytes) {
    Store(transferred_, bytes);
    NotifyListeners();
}

int64_t FileTask::AddTransferred(int64_t bytes) {
    int64_t total;
    {
        Lock lock(mutex_);
        transferred_ += bytes;
        total = transferred_;
    }
    NotifyListeners();
    return total;
}

void FileTask::SetFileName(const String& name) {
    Store(fileName_, name);
    NotifyListeners();
}

void FileTask::AddListener(FileTaskListener* listener) {
    Lock lock(mutex_);
    listeners_.insert(listener);
}

void FileTask::RemoveListener(FileTaskListener* listener) {
    std::unique_lock<Mutex> lock(mutex_);
    listeners_.erase(listener);
    // A listener that removes itself from within its own call cannot wait for
    // that call to end.
    const ThreadId self = ThreadIdentity::current();
    callEnded_.wait(lock, [&] {
        return std::none_of(runningCalls_.begin(), runningCalls_.end(), [&](const auto& call) {
            return call.first == listener && call.second != self;
        });
    });
}

void FileTask::NotifyListeners() {
    CallListeners(&FileTaskListener::Changed);
}

void FileTask::CallListeners(void (FileTaskListener::*operation)()) {
    std::vector<FileTaskListener*> copy;
    {
        Lock lock(mutex_);
        copy.assign(listeners_.begin(), listeners_.end());
    }
    const ThreadId self = ThreadIdentity::current();
    for (FileTaskListener* listener : copy) {
        const std::pair<FileTaskListener*, ThreadId> call{listener, self};
        {
            Lock lock(mutex_);
            // One removed meanwhile (by an earlier listener of this round or
            // by another thread) is not called.
            if (listeners_.count(listener) == 0) {
                continue;
            }
            runningCalls_.push_back(call);
        }
        (listener->*operation)();
        {
            Lock lock(mutex_);
            runningCalls_.erase(std::find(runningCalls_.begin(), runningCalls_.end(), call));
            callEnded_.notify_all();
        }
    }
}

String FileTask::NewRequestId() {
    Lock lock(mutex_);
    requestId_ = "ftask-" + RandomAlphanumeric(8);
    return requestId_;
}

int FileTask::OpenSource() {
    Lock lock(mutex_);
    reader_ = std::make_shared<FileReader>();
    return reader_->open(path_);
}

int FileTask::OpenTarget() {
    Lock lock(mutex_);
    writer_ = std::make_shared<FileWriter>();
    return writer_->open(path_);
}

int FileTask::OpenBytestream(const String& host, const String& port, const String& sid,
                             const String& initiator, const String& target) {
    std::shared_ptr<Socks5Socket> socket = std::make_shared<Socks5Socket>();
    {
        Lock lock(mutex_);
        LetGo(bytestream_);
        bytestream_ = socket;
        streamBuffer_ = std::make_shared<std::vector<uint8_t>>(ChunkSize);
    }
    // Connecting may take long; a Close meanwhile aborts it.
    return socket->ConnectSOCKS5(host, port, sid, initiator, target);
}

std::shared_ptr<FileReader> FileTask::Reader() {
    return Locked(reader_);
}

std::shared_ptr<FileWriter> FileTask::Writer() {
    return Locked(writer_);
}

std::shared_ptr<Socks5Socket> FileTask::Bytestream() {
    return Locked(bytestream_);
}

std::shared_ptr<std::vector<uint8_t>> FileTask::StreamBuffer() {
    return Locked(streamBuffer_);
}

void FileTask::Close() {
    {
        Lock lock(mutex_);
        reader_.reset();
        writer_.reset();
        LetGo(bytestream_);
        streamBuffer_.reset();
    }
    CallListeners(&FileTaskListener::Closed);
}

int FileTask::StateForPeerError(XmlView error) {
    static const char kStanzas[] = "urn:ietf:params:xml:ns:xmpp-stanzas";
    if (!error.Child("forbidden", kStanzas).IsEmpty() ||
        error.Child("text", kStanzas).Text() == String("Declined") ||
        error.Text() == String("Declined")) {
        return StateDeclined;
    }
    return error.Child("remote-server-timeout", kStanzas).IsEmpty() ? StateFailed : StateTimedOut;
}
