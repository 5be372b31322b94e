#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "foundation/Streams.h"
#include "foundation/Utf8.h"

// Turns the UTF-8 bytes of a file or a socket into 16-bit units, pulling
// bytes from an InputStream into its own buffer. The files this program
// reads itself are decoded leniently (see Utf8Accumulator): stored text may
// rely on it. An XML stream from a peer is decoded strictly instead (see
// Read). A sequence split across two reads of the source decodes whole.
// Characters above U+FFFF come out as a surrogate pair, which may straddle
// two calls of Read.
class Utf8Decoder {
  public:
    explicit Utf8Decoder(int capacity);

    // Sets the source (not owned) and forgets buffered bytes and any open
    // sequence; the bytes-read count stays.
    void Attach(InputStream* source);
    // The running count of bytes taken from the source, for traffic
    // counters; may be read from another thread.
    void SetBytesRead(int n) { bytesRead_.store(n, std::memory_order_relaxed); }
    int GetBytesRead() const { return bytesRead_.load(std::memory_order_relaxed); }
    // Decodes at least one and at most max units into out + offset and
    // returns their number; -1 when no source is attached or it is exhausted.
    // With xmlStream, CR LF and a lone CR come out as one LF, as XML reads
    // them (also when the pair is split between two reads), in the same pass;
    // and the units stop before the first character that XML allows nowhere
    // (a C0 control but tab, LF and CR, U+FFFE, U+FFFF) and before the first
    // byte that is not well-formed UTF-8 (StrictUtf8Accumulator; a sequence
    // the source's end cuts counts), after which Read gives -1 and
    // ForbiddenAhead() is true.
    int Read(char16_t* out, int offset, int max, bool xmlStream = false);
    bool ForbiddenAhead() const { return forbidden_; }

  private:
    // Decodes whole sequences from position_ on into to + n, without the
    // accumulator: the path of text that is not ASCII, with the ASCII
    // between its sequences.
    void DecodeWhole(char16_t* to, int& n, int max);

    InputStream* source_ = nullptr;
    std::unique_ptr<uint8_t[]> bytes_;
    int capacity_;
    int filled_ = 0;
    int position_ = 0;
    Utf8Accumulator accumulator_;   // the lenient state
    StrictUtf8Accumulator strict_;  // the state with xmlStream
    char16_t carried_ = 0;          // the second half of a pair that did not fit
    bool hasCarried_ = false;
    bool afterCr_ = false;    // the last byte decoded with xmlStream was a CR
    bool forbidden_ = false;  // a forbidden character or malformed byte ended the XML text
    std::atomic<int32_t> bytesRead_{0};  // written by the reading thread only
};
