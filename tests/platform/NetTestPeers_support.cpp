/*
 * Builds the peers that the socket tests talk to: certificates made by running the openssl
 * command, a loopback listener, and server-side connections that run on threads of their own. A
 * client connects to a listener's port, the peer's thread takes the descriptor from Accept, and a
 * PeerConnection then owns it and closes it. After StartTls the same Read and Write calls go
 * through TLS instead of the bare socket. Long waits that must end early poll a pipe next to their
 * real work, so waking a thread means writing to that pipe or closing it.
 */
#include "tests/platform/NetTestPeers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

// The command passes through the shell unquoted, so paths in it must hold no spaces or shell
// characters. A non-zero status throws at once, before a later step can trip over a file that was
// not made.
void Run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
}

// The stream is a temporary, closed at the end of the statement, so the text is on file before the
// next openssl command reads it.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// Ends in a newline because it is pasted between other configuration lines. With both entries, one
// certificate matches a client that asks for the name and one that asks for the address.
const char* kLocalNames = "subjectAltName=DNS:localhost,IP:127.0.0.1\n";

// File names are built from dir and the given name, so a name must not be used twice in one folder
// or the later key replaces the earlier one.
struct CertMaker {
    std::string dir;

    std::string NewKey(const std::string& name) {
        std::string key = dir + "/" + name + ".key";
        Run("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " + key);
        return key;
    }

    // A self-signed certificate: an authority, or a leaf when ca is false.
    CertPair SelfSigned(const std::string& name, const std::string& subject, bool ca,
                        const std::string& names) {
        CertPair pair{dir + "/" + name + ".pem", NewKey(name)};
        std::string config = dir + "/" + name + ".cnf";
        // An authority needs CA:TRUE and keyCertSign, or clients would reject what it issued. The
        // names are written for a leaf and ignored for an authority.
        WriteText(config,
                  "[req]\ndistinguished_name=dn\nx509_extensions=ext\nprompt=no\n"
                  "[dn]\nCN=" +
                      subject + "\n[ext]\n" +
                      (ca ? "basicConstraints=critical,CA:TRUE\n"
                            "keyUsage=critical,keyCertSign,cRLSign\n"
                          : "basicConstraints=CA:FALSE\n" + names) +
                      "subjectKeyIdentifier=hash\n");
        Run("openssl req -x509 -new -key " + pair.key + " -days 2 -config " + config + " -out " +
            pair.cert);
        return pair;
    }

    // Makes a request with a new key, then signs it with the authority's key. The extensions come
    // from the separate file given at signing. A negative days puts the end of validity in the
    // past: -1 ends it one day before now.
    CertPair Issued(const std::string& name, const CertPair& ca, const std::string& names,
                    int days) {
        CertPair pair{dir + "/" + name + ".pem", NewKey(name)};
        std::string csr = dir + "/" + name + ".csr";
        std::string ext = dir + "/" + name + ".ext";
        WriteText(ext, "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n" + names);
        Run("openssl req -new -key " + pair.key + " -subj /CN=" + name + " -out " + csr);
        // Shared by all calls and raised before use, so the first certificate gets 2, the next 3,
        // and no issuer repeats a serial.
        static int serial = 1;
        Run("openssl x509 -req -in " + csr + " -CA " + ca.cert + " -CAkey " + ca.key +
            " -set_serial " + std::to_string(++serial) + " -days " + std::to_string(days) +
            " -extfile " + ext + " -out " + pair.cert);
        return pair;
    }

    // Issued by ca for a validity that begins in 2099 (which the x509
    // command cannot give, so through the ca command and its files).
    CertPair NotYetValid(const std::string& name, const CertPair& ca, const std::string& names) {
        CertPair pair{dir + "/" + name + ".pem", NewKey(name)};
        std::string csr = dir + "/" + name + ".csr";
        std::string ext = dir + "/" + name + ".ext";
        std::string config = dir + "/" + name + ".cnf";
        WriteText(ext, "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n" + names);
        // The ca command keeps records, so its index must exist, even empty, before it runs. The
        // serial file is read as hexadecimal: 10 means 16, away from the low numbers counted up in
        // Issued.
        WriteText(dir + "/" + name + ".index", "");
        WriteText(dir + "/" + name + ".serial", "10\n");
        WriteText(config, "[ca]\ndefault_ca=d\n[d]\ndatabase=" + dir + "/" + name +
                              ".index\nnew_certs_dir=" + dir + "\nserial=" + dir + "/" + name +
                              ".serial\ndefault_md=sha256\npolicy=p\n[p]\ncommonName=supplied\n");
        Run("openssl req -new -key " + pair.key + " -subj /CN=" + name + " -out " + csr);
        // Without -batch the command would stop to ask for confirmation.
        Run("openssl ca -batch -notext -config " + config + " -cert " + ca.cert + " -keyfile " +
            ca.key + " -startdate 20991231000000Z -enddate 21000101000000Z -extfile " + ext +
            " -in " + csr + " -out " + pair.cert);
        return pair;
    }
};

TestCertificates MakeCertificates() {
    // mkdtemp overwrites the X characters in place, so this must be a writable array; afterwards
    // it holds the folder's real path.
    char pattern[] = "/tmp/zel-netcerts-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    TestCertificates made;
    made.folder = pattern;
    CertMaker maker{made.folder};
    CertPair ca = maker.SelfSigned("ca", "Zelvorant Test CA", true, "");
    made.caFile = ca.cert;
    made.good = maker.Issued("localhost", ca, kLocalNames, 2);
    made.wrongHost = maker.Issued("wrong", ca, "subjectAltName=DNS:wrong.invalid\n", 2);
    made.expired = maker.Issued("expired", ca, kLocalNames, -1);
    made.notYetValid = maker.NotYetValid("future", ca, kLocalNames);
    made.selfSigned = maker.SelfSigned("self", "localhost", false, kLocalNames);
    // This authority is left out of the returned struct, so a test that trusts caFile has no path
    // to the issuer of otherCa.
    CertPair stranger = maker.SelfSigned("stranger", "Stranger CA", true, "");
    made.otherCa = maker.Issued("other", stranger, kLocalNames, 2);
    return made;
}

// Ties the folder's life to one object: the member's initializer creates the files and the
// destructor removes them. The error_code overload keeps a failed removal from throwing out of the
// destructor.
struct CertificateFolder {
    TestCertificates certificates = MakeCertificates();
    ~CertificateFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(certificates.folder, ignored);
    }
};

void SetTimeouts(int fd) {
    // Whole seconds only: 10000 ms gives 10 s. A limit below 1000 would give zero, which the
    // socket options take as no time-out at all.
    timeval limit{kPeerWaitMs / 1000, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// A SIGPIPE raised by a write is sent to the writing thread, so blocking it
// here keeps the peer's writes to a departed client from ending the test.
void BlockSigpipe() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

}  // namespace

// The thread owns its copy of the body, but what the body captures by reference must outlive this
// object, so declare those variables before it.
PeerThread::PeerThread(std::function<void()> body)
    : thread_([body = std::move(body)] {
          BlockSigpipe();
          body();
      }) {}

const TestCertificates& TestCertificates::Get() {
    // Built on the first call, once even if several threads arrive together, and destroyed at
    // normal program exit.
    static CertificateFolder folder;
    return folder.certificates;
}

LoopbackListener::LoopbackListener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is zero going into bind, and getsockname writes the chosen one back into address.
    // Since listen has already run, a client may connect before a thread reaches Accept; the
    // connection waits in the queue.
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("no loopback listener");
    }
    port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() {
    close(fd_);
}

int LoopbackListener::Accept(int stopFd) {
    // poll skips a negative descriptor, so a stopFd of -1 leaves just the listener and the time
    // limit. If both are ready, the connection wins.
    pollfd ready[2] = {{fd_, POLLIN, 0}, {stopFd, POLLIN, 0}};
    if (poll(ready, 2, kPeerWaitMs) < 1 || ready[0].revents == 0) {
        return -1;
    }
    int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
        SetTimeouts(fd);
    }
    return fd;
}

// The TLS object goes before the descriptor it uses. No TLS closing message is sent, so the client
// sees the plain end of the TCP stream. SSL_CTX_free accepts null, which covers connections that
// stayed plain.
PeerConnection::~PeerConnection() {
    if (ssl_ != nullptr) {
        SSL_free(ssl_);
    }
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
    if (fd_ >= 0) {
        close(fd_);
    }
}

// Call it once per connection, as both pointers are simply overwritten. The context is stored
// before the checks so that the destructor frees it after an early return. The socket's time-outs
// bound the handshake.
bool PeerConnection::StartTls(const CertPair& pair) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    ctx_ = ctx;
    if (ctx == nullptr || SSL_CTX_use_certificate_chain_file(ctx, pair.cert.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, pair.key.c_str(), SSL_FILETYPE_PEM) != 1) {
        ERR_clear_error();
        return false;
    }
    ssl_ = SSL_new(ctx);
    SSL_set_fd(ssl_, fd_);
    bool ok = SSL_accept(ssl_) == 1;
    ERR_clear_error();
    return ok;
}

int PeerConnection::Read(uint8_t* buffer, int capacity) {
    int n = ssl_ != nullptr ? SSL_read(ssl_, buffer, capacity)
                            : static_cast<int>(recv(fd_, buffer, capacity, 0));
    ERR_clear_error();
    return n < 0 ? -1 : n;
}

// The count is the wanted size of out, including what it already holds: with 4 of 6 bytes present
// it asks for 2. It never reads past count, and on failure the partial data stays in out.
bool PeerConnection::ReadExactly(std::string* out, size_t count) {
    uint8_t buffer[16384];
    while (out->size() < count) {
        int n = Read(buffer, static_cast<int>(std::min(sizeof buffer, count - out->size())));
        if (n <= 0) {
            return false;
        }
        out->append(reinterpret_cast<char*>(buffer), n);
    }
    return true;
}

// Reads byte by byte so that nothing after the marker is consumed: those bytes may be a TLS
// handshake or an HTTP body that another call must read.
bool PeerConnection::ReadUntil(std::string* out, const std::string& marker) {
    uint8_t byte;
    while (out->find(marker) == std::string::npos) {
        if (Read(&byte, 1) != 1) {
            return false;
        }
        out->push_back(static_cast<char>(byte));
    }
    return true;
}

// Repeats after partial writes until all is out. MSG_NOSIGNAL covers the plain path; the TLS path
// relies on the thread having SIGPIPE blocked.
bool PeerConnection::Write(const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        int n =
            ssl_ != nullptr
                ? SSL_write(ssl_, data.data() + done, static_cast<int>(data.size() - done))
                : static_cast<int>(send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL));
        ERR_clear_error();
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The pair is kept by pointer and must outlive the server. The thread starts last, once the pipe
// it polls exists.
TestHttpServer::TestHttpServer(Handler handler, const CertPair* tls, bool stall)
    : handler_(std::move(handler)), tls_(tls), stall_(stall) {
    if (pipe2(stopPipe_, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    thread_ = std::thread([this] {
        BlockSigpipe();
        Serve();
    });
}

// The join must come before the pipe is closed, because the thread may still be polling it.
TestHttpServer::~TestHttpServer() {
    Stop();
    thread_.join();
    close(stopPipe_[0]);
    close(stopPipe_[1]);
}

// The exchange lets one byte through however often this is called. Serve polls the pipe but never
// reads it, so it stays readable for whichever wait comes next.
void TestHttpServer::Stop() {
    if (!stop_.exchange(true)) {
        [[maybe_unused]] ssize_t n = write(stopPipe_[1], "x", 1);
    }
}

std::vector<TestHttpServer::Request> TestHttpServer::requests() const {
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
}

// Handles one connection at a time; peer closes it at the end of each pass. A failed handshake or
// a cut-off request just moves on to the next client. Accept also gives -1 when no client comes
// within kPeerWaitMs, which ends the thread.
void TestHttpServer::Serve() {
    while (!stop_.load()) {
        int fd = listener_.Accept(stopPipe_[0]);
        if (fd < 0) {
            return;
        }
        PeerConnection peer(fd);
        if (tls_ != nullptr && !peer.StartTls(*tls_)) {
            continue;
        }
        // With TLS the handshake is already done here, so the client meets silence only when it
        // waits for a response.
        if (stall_) {
            pollfd stop{stopPipe_[0], POLLIN, 0};
            poll(&stop, 1, kPeerWaitMs);
            return;
        }
        Request request;
        if (!peer.ReadUntil(&request.head, "\r\n\r\n")) {
            continue;
        }
        size_t length = 0;
        // The match is case-sensitive, and 16 is the length of the searched text. Without the
        // header the length stays 0 and the body is empty.
        auto at = request.head.find("Content-Length: ");
        if (at != std::string::npos) {
            length = std::stoul(request.head.substr(at + 16));
        }
        if (!peer.ReadExactly(&request.body, length)) {
            continue;
        }
        {
            // Recorded before the answer goes out, so a client that has its response will find its
            // request in requests(). The handler runs outside the lock.
            std::lock_guard<std::mutex> hold(lock_);
            requests_.push_back(request);
        }
        peer.Write(handler_(request));
    }
}

std::string HttpResponse(int status, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) +
           " X\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

SilentPeer::SilentPeer() {
    if (pipe2(release_, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // If Accept gives -1, the connection simply holds no descriptor. The hold after accepting also
    // ends after kPeerWaitMs.
    thread_ = std::make_unique<PeerThread>([this] {
        PeerConnection connection(listener_.Accept());
        pollfd released{release_[0], POLLIN, 0};
        poll(&released, 1, kPeerWaitMs);
    });
}

SilentPeer::~SilentPeer() {
    // Closing the write end wakes the poll with a hang-up. The thread is joined before the read
    // end it polls is closed.
    close(release_[1]);
    thread_.reset();
    close(release_[0]);
}

int SendText(PosixTcpSocket& socket, const std::string& text) {
    return socket.Send(reinterpret_cast<const uint8_t*>(text.data()),
                       static_cast<int>(text.size()));
}

// The limit applies to each Receive, not to the whole. The result can be shorter than count after
// an end or error, or longer when the last read brings extra bytes.
std::string ReceiveAll(PosixTcpSocket& socket, size_t count, int timeoutMs) {
    std::string got;
    uint8_t buffer[8192];
    while (got.size() < count) {
        int n = socket.Receive(buffer, sizeof buffer, timeoutMs);
        if (n <= 0) {
            break;
        }
        got.append(reinterpret_cast<char*>(buffer), n);
    }
    return got;
}
