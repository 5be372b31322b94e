/*
 * Keeps named text values from two files in one process-wide table. The first Get or Set loads the
 * table, Reload rebuilds it, and all three work under one lock. Each load or Set also raises an
 * atomic counter, which readers can check without the lock to learn that values they hold may be
 * out of date.
 */
#include "net/Endpoints.h"

#include <atomic>
#include <mutex>

#include "foundation/Files.h"
#include "foundation/Folders.h"
#include "foundation/StringUtil.h"

namespace {

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

// Guarded by Lock(); loaded on first use.
std::map<String, String>& Values() {
    // Built on the first call, so it exists even when another file's static initialiser asks
    // early.
    static std::map<String, String> values;
    return values;
}
bool loaded = false;
// Raised after every change of Values() (while Lock() is held); read without it.
std::atomic<uint64_t> generation{1};

void Changed() {
    generation.fetch_add(1, std::memory_order_release);
}

String ReadWhole(const String& path) {
    FileReader file;
    String bytes;
    // A file that cannot be opened reads as empty text and so adds no values.
    if (file.open(path) != 0) {
        return bytes;
    }
    uint8_t block[4096];
    int n;
    while ((n = file.read(block, 0, sizeof block)) > 0) {
        bytes += String(reinterpret_cast<const char*>(block), 0, n);
    }
    return bytes;
}

void LoadLocked() {
    Values().clear();
    // The user folder must come second, since later values overwrite earlier ones; even a bare
    // "Name=" there replaces the delivered value with empty text.
    for (const String& folder : {AssetsFolder(), UserFolder()}) {
        for (auto& [name, value] : Endpoints::Parse(ReadWhole(folder + "endpoints.txt"))) {
            Values()[name] = value;
        }
    }
    loaded = true;
    Changed();
}

// Without blanks, tabs and line ends around it (files may come with CR LF).
String Trimmed(const String& text) {
    int begin = 0;
    int end = text.length();
    while (end > begin && text.charAt(end - 1) <= ' ') {
        --end;
    }
    while (begin < end && text.charAt(begin) <= ' ') {
        ++begin;
    }
    return text.substring(begin, end);
}

}  // namespace

std::map<String, String> Endpoints::Parse(const String& bytes) {
    std::map<String, String> out;
    for (const String& raw : SplitString(bytes.fromUTF8(), "\n")) {
        String line = Trimmed(raw);
        int eq = line.indexOf("=");
        if (line.isEmpty() || line.startsWith("#") || eq <= 0) {
            continue;
        }
        // Only the first equals sign splits: "Name = a=b" gives Name the value "a=b". A repeated
        // name keeps its last value.
        out[Trimmed(line.substring(0, eq))] = Trimmed(line.substring(eq + 1));
    }
    return out;
}

String Endpoints::Get(const char* name) {
    std::lock_guard<std::mutex> hold(Lock());
    if (!loaded) {
        LoadLocked();
    }
    auto it = Values().find(String(name));
    return it == Values().end() ? String() : it->second;
}

void Endpoints::Reload() {
    std::lock_guard<std::mutex> hold(Lock());
    LoadLocked();
}

void Endpoints::Set(const char* name, const String& value) {
    std::lock_guard<std::mutex> hold(Lock());
    // Without this load, the first Get afterwards would read the files and wipe the value set
    // here.
    if (!loaded) {
        LoadLocked();
    }
    Values()[String(name)] = value;
    Changed();
}

uint64_t Endpoints::Generation() {
    return generation.load(std::memory_order_acquire);
}
