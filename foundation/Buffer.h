#pragma once

#include <cstddef>
#include <cstdint>

// The growable byte array of the network layer and the call engine: socket
// reads and writes, compressed data, STUN messages, RTP frames, UTF-8 text on
// its way out. Its fields are public; users that fill data themselves set
// length afterwards. The operations that set the content keep a zero byte
// after it, so data can be read as a zero-terminated byte string.
class Buffer {
  public:
    uint8_t* data;
    int32_t capacity;
    int32_t length;

    // Capacity 1, one zero byte, length 0.
    Buffer();
    Buffer(std::nullptr_t) : Buffer() {}
    // From a zero-terminated byte string; null gives the empty Buffer.
    explicit Buffer(const char* bytes);
    // Capacity exactly size, all zero, length 0.
    explicit Buffer(int32_t size);
    // A copy of the other's content with a zero byte after it; null gives the
    // empty Buffer.
    explicit Buffer(const Buffer* other);
    Buffer(const Buffer& other) : Buffer(&other) {}
    ~Buffer();

    // Capacity becomes n, or length + 1 when n is smaller; the content stays
    // and every byte after it is zero.
    void Reserve(int32_t n);
    // Copies the other's content, growing when needed; bytes past the new
    // zero byte keep what they held.
    void Assign(const Buffer& other);
    // Copies the other's content into a storage zeroed first; reallocates
    // only when the capacity is too small, so it never shrinks.
    Buffer& operator=(const Buffer& other);
    // As operator=; nothing happens for null.
    void AssignFrom(const Buffer* other);
    // Copies a zero-terminated byte string with its zero byte.
    void AssignChars(const char* bytes);

    // The content as a zero-terminated C string.
    const char* c_str() const { return reinterpret_cast<const char*>(data); }
};
