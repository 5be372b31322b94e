#include "calls/VornixCandidate.h"

#include <cstdio>
#include <cstdlib>

#include "calls/EngineClock.h"
#include "foundation/SecureRandom.h"
#include "foundation/String.h"

namespace {

void CopyText(const Buffer* from, Buffer* to) {
    if (from != nullptr) {
        *to = *from;
    }
}

}  // namespace

Buffer MakeCredential(const char* prefix) {
    uint32_t value = 0;
    SecureRandomBytes(reinterpret_cast<uint8_t*>(&value), sizeof value);
    char text[32];
    std::snprintf(text, sizeof text, "%.4s%012X", prefix, value);
    return Buffer(text);
}

VornixCandidate::VornixCandidate(const Buffer* protocol, const Buffer* preference,
                                 const Buffer* username, const Buffer* password, const Buffer* type,
                                 const Buffer* network, const Buffer* generation,
                                 const Buffer* address, const Buffer* port) {
    CopyText(protocol, &this->protocol);
    CopyText(preference, &this->preference);
    CopyText(username, &this->username);
    CopyText(password, &this->password);
    CopyText(type, &this->type);
    CopyText(network, &this->network);
    CopyText(address, &this->address);
    CopyText(port, &this->port);
    this->generation = generation != nullptr ? std::atoi(generation->c_str()) : 0;
    created = TheEngineClock().NowUs();
}

VornixMYCandidate::VornixMYCandidate(const char* address, const char* port, const char* protocol,
                                     const char* preference, const char* type, const char* network,
                                     const char* generation) {
    this->protocol.AssignChars(protocol);
    this->preference.AssignChars(preference);
    this->type.AssignChars(type);
    this->network.AssignChars(network);
    this->address.AssignChars("0.0.0.0");
    this->port.AssignChars("0");
    this->generation = std::atoi(generation);
    created = TheEngineClock().NowUs();
    lastSent = created;
    username = MakeCredential("INIT");
    password = MakeCredential("PASS");
    valid = 1;
    this->address.AssignChars(address);
    this->port.AssignChars(port);
}

void VornixMYCandidate::Switch(bool relay, const char* userPrefix) {
    Buffer& toAddress = relay ? relayAddress : stunAddress;
    if (toAddress.length < 2) {
        return;
    }
    address = toAddress;
    port = relay ? relayPort : stunPort;
    type = relay ? relayType : stunType;
    ++generation;
    username = MakeCredential(userPrefix);
    password = MakeCredential("PASS");
    toAddress.AssignChars("");
}

bool CandidateList::Add(std::unique_ptr<VornixCandidate>& candidate) {
    for (auto& slot : slots_) {
        if (slot == nullptr) {
            slot = std::move(candidate);
            return true;
        }
    }
    return false;
}

int CandidateList::Count() const {
    int n = 0;
    while (n < kSlots && slots_[n] != nullptr) {
        ++n;
    }
    return n;
}

VornixCandidate* CandidateList::At(int index) const {
    return index >= 0 && index < kSlots ? slots_[index].get() : nullptr;
}

VornixCandidate* CandidateList::FindByUsername(const char* username) const {
    for (int i = 0; i < Count(); ++i) {
        if (EqualsNoCase(slots_[i]->username.c_str(), username)) {
            return slots_[i].get();
        }
    }
    return nullptr;
}

VornixCandidate* CandidateList::Find(const char* username, const char* address,
                                     const char* port) const {
    for (int i = 0; i < Count(); ++i) {
        const VornixCandidate& c = *slots_[i];
        if (EqualsNoCase(c.username.c_str(), username) &&
            EqualsNoCase(c.address.c_str(), address) && EqualsNoCase(c.port.c_str(), port)) {
            return slots_[i].get();
        }
    }
    return nullptr;
}
