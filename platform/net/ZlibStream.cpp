#include "platform/net/ZlibStream.h"

#include <zlib.h>

#include <climits>

struct Deflater::State {
    z_stream stream{};
    bool ready = false;
    int flush = Z_SYNC_FLUSH;
};

Deflater::Deflater(Flush flush) : state_(std::make_unique<State>()) {
    state_->flush = flush == Flush::kPartial ? Z_PARTIAL_FLUSH : Z_SYNC_FLUSH;
    state_->ready = deflateInit(&state_->stream, Z_DEFAULT_COMPRESSION) == Z_OK;
}

Deflater::~Deflater() {
    if (state_->ready) {
        deflateEnd(&state_->stream);
    }
}

bool Deflater::IsReady() const {
    return state_->ready;
}

bool Deflater::Deflate(const uint8_t* data, size_t count, std::vector<uint8_t>* out) {
    if (!state_->ready || count > UINT_MAX) {
        return false;
    }
    z_stream& z = state_->stream;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(count);
    uint8_t chunk[4096];
    // A flush is complete once deflate leaves output space unused.
    do {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        int rc = deflate(&z, state_->flush);
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            deflateEnd(&z);
            state_->ready = false;
            return false;
        }
        out->insert(out->end(), chunk, chunk + (sizeof chunk - z.avail_out));
    } while (z.avail_out == 0);
    return true;
}

struct Inflater::State {
    z_stream stream{};
    bool ready = false;
    std::vector<uint8_t> input;  // fed bytes not yet consumed start at stream.next_in
    bool outputLeft = false;     // the last Read filled its buffer
    bool ended = false;          // the peer's stream has ended
};

Inflater::Inflater() : state_(std::make_unique<State>()) {
    state_->ready = inflateInit(&state_->stream) == Z_OK;
}

Inflater::~Inflater() {
    if (state_->ready) {
        inflateEnd(&state_->stream);
    }
}

bool Inflater::IsReady() const {
    return state_->ready;
}

bool Inflater::NeedsInput() const {
    return state_->stream.avail_in == 0 && !state_->outputLeft && !state_->ended;
}

bool Inflater::Ended() const {
    return state_->ended;
}

void Inflater::Feed(const uint8_t* data, size_t count) {
    z_stream& z = state_->stream;
    std::vector<uint8_t> rest(z.next_in, z.next_in + z.avail_in);
    rest.insert(rest.end(), data, data + count);
    state_->input.swap(rest);
    z.next_in = state_->input.data();
    z.avail_in = static_cast<uInt>(state_->input.size());
}

int Inflater::Read(uint8_t* buffer, size_t capacity) {
    if (!state_->ready) {
        return -1;
    }
    if (capacity > INT_MAX) {
        capacity = INT_MAX;
    }
    z_stream& z = state_->stream;
    if (state_->ended) {
        // The stream is over; whatever follows its end is not part of it.
        return -1;
    }
    z.next_out = buffer;
    z.avail_out = static_cast<uInt>(capacity);
    int rc = inflate(&z, Z_SYNC_FLUSH);
    state_->ended = rc == Z_STREAM_END;
    if (rc != Z_OK && rc != Z_BUF_ERROR && rc != Z_STREAM_END) {
        inflateEnd(&z);
        state_->ready = false;
        return -1;
    }
    size_t produced = capacity - z.avail_out;
    state_->outputLeft = z.avail_out == 0 && !state_->ended;
    if (produced == 0 && state_->ended) {
        // The end came with no output of its own: say so now rather than
        // hand back an empty read that wants no input.
        return -1;
    }
    return static_cast<int>(produced);
}
