#include "calls/EngineMediaFactory.h"

#include "calls/CodecChoice.h"
#include "calls/VideoThreads.h"
#include "calls/XPlayer.h"
#include "calls/XRecorder.h"
#include "platform/audio/CallRouting.h"

VornixPayloadType* EngineMediaFactory::FindBestCodec(VornixSession& session) {
    return ::FindBestCodec(session);
}

VornixVideoPayloadType* EngineMediaFactory::FindBestVideoCodec(VornixSession& session) {
    return ::FindBestVideoCodec(session);
}

int EngineMediaFactory::PayloadIdByName(const char* name) {
    return ::PayloadIdByName(name);
}

int EngineMediaFactory::BitrateByName(const char* name) {
    return ::BitrateByName(name);
}

std::unique_ptr<MediaThread> EngineMediaFactory::MakePlayer(VornixSession& session) {
    return std::make_unique<XPlayer>(session);
}

std::unique_ptr<MediaThread> EngineMediaFactory::MakeRecorder(VornixSession& session) {
    return std::make_unique<XRecorder>(session);
}

int EngineMediaFactory::RouteCallAudio(bool on) {
    if (!on) {
        return RilAudioOff();
    }
    OpenBluetoothAudio();
    return RilAudioOn();
}

std::unique_ptr<MediaThread> EngineMediaFactory::MakeVideoPlayer(VornixSession& session) {
    return std::make_unique<XVideoPlayer>(session);
}

std::unique_ptr<MediaThread> EngineMediaFactory::MakeVideoRecorder(VornixSession& session) {
    return std::make_unique<XVideoRecorder>(session);
}
