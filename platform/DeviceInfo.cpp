#include "platform/DeviceInfo.h"
#include "platform/OpenSslInit.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <cctype>
#include <fstream>
#include <sstream>

namespace {

std::string readTrimmed(const char* path) {
    std::ifstream in(path);
    if (!in) {
        return {};
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(s[begin]))) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(s[end - 1]))) {
        --end;
    }
    return s.substr(begin, end - begin);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

std::string ReadMachineId() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::string id = readTrimmed(path);
        if (!id.empty()) {
            return id;
        }
    }
    return {};
}

std::string AppSpecificMachineId(const std::string& machineId, const std::string& appName) {
    if (machineId.size() != 32) {
        return {};
    }
    unsigned char key[16];
    for (int i = 0; i < 16; ++i) {
        int high = hexValue(machineId[2 * i]);
        int low = hexValue(machineId[2 * i + 1]);
        if (high < 0 || low < 0) {
            return {};
        }
        key[i] = static_cast<unsigned char>(high * 16 + low);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), key, sizeof key, reinterpret_cast<const unsigned char*>(appName.data()),
             appName.size(), digest, &length) == nullptr ||
        length < 20) {
        return {};
    }
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (int i = 0; i < 20; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

std::string MachineProductName() {
    std::string product = readTrimmed("/sys/class/dmi/id/product_name");
    if (!product.empty()) {
        return product;
    }
    utsname system{};
    if (uname(&system) != 0) {
        return {};
    }
    return std::string(system.sysname) + " " + system.machine;
}

MemoryFigures ReadMemoryFigures() {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) {
        return {};
    }
    MemoryFigures figures;
    figures.total = static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
    figures.free = static_cast<std::uint64_t>(info.freeram) * info.mem_unit;
    return figures;
}
