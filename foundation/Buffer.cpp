/*
 * Manages a byte array that it owns, with room for a zero byte after the content. The constructors
 * that copy first delegate to the default one, because the assigning methods need valid storage to
 * start from. Growing replaces the storage, so a data pointer taken before such a call must not be
 * used after it.
 */
#include "foundation/Buffer.h"

#include <cstring>

namespace {

uint8_t* zeroed(int32_t n) {
    // The trailing parentheses set each byte to zero; Reserve and operator= rely on this for the
    // zero after the content.
    return new uint8_t[static_cast<size_t>(n > 0 ? n : 0)]();
}

}  // namespace

Buffer::Buffer() : data(zeroed(1)), capacity(1), length(0) {}

Buffer::Buffer(const char* bytes) : Buffer() {
    if (bytes != nullptr) {
        AssignChars(bytes);
    }
}

Buffer::Buffer(int32_t size) : data(zeroed(size)), capacity(size), length(0) {}

Buffer::Buffer(const Buffer* other) : Buffer() {
    if (other != nullptr) {
        Assign(*other);
    }
}

Buffer::~Buffer() {
    delete[] data;
}

void Buffer::Reserve(int32_t n) {
    // Content is never cut: Reserve(3) on 10 held bytes gives a capacity of 11.
    int32_t size = n < length + 1 ? length + 1 : n;
    uint8_t* storage = zeroed(size);
    std::memcpy(storage, data, static_cast<size_t>(length));
    delete[] data;
    data = storage;
    capacity = size;
}

void Buffer::Assign(const Buffer& other) {
    if (this == &other) {
        return;
    }
    if (capacity < other.length + 1) {
        Reserve(other.length + 1);
    }
    std::memcpy(data, other.data, static_cast<size_t>(other.length));
    length = other.length;
    // Kept storage may still hold longer old content, so the end has to be marked here.
    data[length] = 0;
}

Buffer& Buffer::operator=(const Buffer& other) {
    if (this == &other) {
        return *this;
    }
    if (capacity < other.length + 1) {
        delete[] data;
        data = zeroed(other.length + 1);
        capacity = other.length + 1;
    } else {
        std::memset(data, 0, static_cast<size_t>(capacity));
    }
    std::memcpy(data, other.data, static_cast<size_t>(other.length));
    length = other.length;
    return *this;
}

void Buffer::AssignFrom(const Buffer* other) {
    if (other != nullptr) {
        *this = *other;
    }
}

void Buffer::AssignChars(const char* bytes) {
    int32_t n = static_cast<int32_t>(std::strlen(bytes));
    if (capacity < n + 1) {
        Reserve(n + 1);
    }
    std::memcpy(data, bytes, static_cast<size_t>(n) + 1);
    length = n;
}
