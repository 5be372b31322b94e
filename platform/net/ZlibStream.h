#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The two directions of zlib stream compression on a byte stream (as XMPP
// stream compression uses it): one deflate stream for everything written and
// one inflate stream for everything read, each keeping its dictionary for the
// life of the connection.

// Compresses writes; each write is completed with a flush (a sync flush, or
// a partial flush where the stream's user asks for one), so the peer can
// decompress all of it as soon as it has the bytes.
class Deflater {
  public:
    enum class Flush { kSync, kPartial };

    explicit Deflater(Flush flush = Flush::kSync);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // False when zlib could not set up the stream; then Deflate fails.
    bool IsReady() const;
    // Appends the compressed, flushed form of count bytes to out; false on a
    // zlib error (the stream is then unusable).
    bool Deflate(const uint8_t* data, size_t count, std::vector<uint8_t>* out);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Decompresses reads: compressed bytes go in as they arrive, split anywhere,
// and come out through bounded reads.
class Inflater {
  public:
    Inflater();
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool IsReady() const;
    // True when every byte fed so far has been consumed and the last Read did
    // not fill its buffer: nothing more comes out until Feed. False once the
    // stream has ended.
    bool NeedsInput() const;
    // True once the peer's compressed stream has ended: nothing more comes
    // out, and bytes after its end are never decompressed.
    bool Ended() const;
    // Adds compressed bytes; they are consumed by the following Reads.
    void Feed(const uint8_t* data, size_t count);
    // Decompresses into buffer: the count produced (0 only when the input
    // held no complete output yet, and then NeedsInput is true), or -1 on
    // corrupt input, a zlib error, or once the stream has ended and all its
    // output has been read (Ended tells these apart). The stream is unusable
    // after -1. Output that does not fit waits for the next Read.
    int Read(uint8_t* buffer, size_t capacity);

  private:
    struct State;
    std::unique_ptr<State> state_;
};
