// links: calls
// The session element reader over arbitrary bytes: the input is up to four
// elements separated by NUL bytes, read one after another from the same
// sender, so that an initiate, candidates, accept and terminate can meet the
// sessions they make. A call placed to the sender with the id "888" waits for
// its accept (it announced itself once gathered); the own JID sorts after the
// sender's, so a crossing initiate of the sender ends it and rings here, as
// an initiate without it would. Sessions have no STUN or relay server and stand still on a
// fake clock; every input starts with an empty table.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "calls/EndReason.h"
#include "calls/EngineMediaFactory.h"
#include "calls/FakeEngineClock.h"
#include "calls/QuietListener.h"
#include "calls/SessionReader.h"
#include "calls/VornixManager.h"
#include "calls/VornixSession.h"
#include "platform/audio/AudioDevice.h"

namespace {

const char kPeer[] = "peer@example.org/res";
const char kOwn[] = "you@example.org/phone";

struct Engine {
    Engine() {
        // An accepted call starts its audio devices: silent ones here.
        SetAudioChoice(AudioChoice{"null", "", ""});
        SetEngineClock(&clock);
        SetMediaFactory(&media);
        manager = std::make_unique<VornixManager>(&listener);
    }
    FakeEngineClock clock;
    EngineMediaFactory media;
    QuietListener listener;
    std::unique_ptr<VornixManager> manager;
};

void EmptyTable(VornixManager& manager) {
    {
        std::lock_guard<Mutex> hold(manager.lock);
        for (int slot = 0; slot < VornixManager::kSlots; ++slot) {
            if (VornixSession* session = manager.SessionAt(slot)) {
                session->Terminate(EndedByLocalUser, true);
            }
        }
    }
    for (int slot = 0; slot < VornixManager::kSlots; ++slot) {
        CheckSessions(manager);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Engine engine;
    VornixManager& manager = *engine.manager;
    {
        std::lock_guard<Mutex> hold(manager.lock);
        auto placed = std::make_unique<VornixSession>(&engine.listener, Buffer("888"), Buffer(kOwn),
                                                      Buffer(kPeer), 0);
        if (manager.AddSession(placed.get())) {
            placed.release()->Announce("<initiate/>");
        }
    }
    // Its thread gathers (no servers here), then sends the initiate.
    engine.clock.Settle();
    size_t start = 0;
    for (int element = 0; element < 4 && start <= size; ++element) {
        size_t end = start;
        while (end < size && data[end] != 0) {
            ++end;
        }
        Buffer text(static_cast<int32_t>(end - start + 1));
        for (size_t i = start; i < end; ++i) {
            text.data[text.length++] = data[i];
        }
        OnSession(manager, text, Buffer("iq"), Buffer(kPeer), Buffer(kOwn));
        start = end + 1;
    }
    EmptyTable(manager);
    return 0;
}
