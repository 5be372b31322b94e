#include "calls/SessionTexts.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "calls/MediaFactory.h"
#include "calls/VornixCandidate.h"
#include "calls/VornixPayloadType.h"

namespace {

const char kFullAudioDescription[] =
    "<description xmlns='http://www.google.com/session/phone'>"
    "<payload-type name='speex' id='98' bitrate='2150'/>"
    "<payload-type name='speex' id='98' bitrate='3950'/>"
    "<payload-type name='speex' id='98' bitrate='5950'/>"
    "<payload-type name='speex' id='98' bitrate='8000'/>"
    "<payload-type name='speex' id='98' bitrate='11000'/>"
    "<payload-type name='CN' id='13'/><payload-type name='PCMU' id='0'/></description>";

const char kFullVideoAudioPart[] =
    "<pho:payload-type name='speex' bitrate='11000' id='98' clockrate='8000' "
    "xmlns:pho='http://www.google.com/session/phone'/>"
    "<pho:payload-type name='speex' bitrate='8000' id='98' clockrate='8000' "
    "xmlns:pho='http://www.google.com/session/phone'/>"
    "<pho:payload-type name='CN' id='13' clockrate='8000' "
    "xmlns:pho='http://www.google.com/session/phone'/>"
    "<pho:payload-type id='106' name='telephone-event' clockrate='8000' "
    "xmlns:pho='http://www.google.com/session/phone'/>"
    "<pho:payload-type name='PCMU' bitrate='64000' id='0' clockrate='8000' "
    "xmlns:pho='http://www.google.com/session/phone'/>";

// What follows the chosen payload in every prefixed audio part.
const char kVideoAudioTail[] =
    "<pho:payload-type name='CN' id='13' clockrate='8000' "
    "xmlns:pho='http://www.google.com/session/phone'/>"
    "<pho:payload-type id='106' name='telephone-event' clockrate='8000' "
    "xmlns:pho='http://www.google.com/session/phone'/>";

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::vector<char> text(static_cast<size_t>(n > 0 ? n : 0) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    return std::string(text.data(), static_cast<size_t>(n > 0 ? n : 0));
}

bool HasCodec(const Buffer& codec) {
    return codec.length >= 2;
}

bool Contains(const Buffer& text, const char* part) {
    return std::strstr(text.c_str(), part) != nullptr;
}

int PayloadId(const Buffer& codec) {
    MediaFactory* factory = TheMediaFactory();
    return factory != nullptr ? factory->PayloadIdByName(codec.c_str()) : 0;
}

int Bitrate(const Buffer& codec) {
    MediaFactory* factory = TheMediaFactory();
    return factory != nullptr ? factory->BitrateByName(codec.c_str()) : 0;
}

std::string AudioDescription(const Buffer& peer, const Buffer& codec) {
    if (!HasCodec(codec)) {
        return kFullAudioDescription;
    }
    std::string name = EscapeAttribute(codec);
    if (Contains(peer, "/Talk.") || Contains(peer, "/gmail")) {
        return Format(
            "<description xmlns='http://www.google.com/session/phone'><payload-type name='%s' "
            "id='%d'/><payload-type name='CN' id='13'/></description>",
            name.c_str(), PayloadId(codec));
    }
    return Format(
        "<description xmlns='http://www.google.com/session/phone'><payload-type name='%s' "
        "id='%d' bitrate='%d'/><payload-type name='CN' id='13'/></description>",
        name.c_str(), PayloadId(codec), Bitrate(codec));
}

std::string VideoInitiateParts(const Buffer& peer, const Buffer& audioCodec,
                               const Buffer& videoCodec) {
    std::string video =
        HasCodec(videoCodec)
            ? Format(
                  "<vid:payload-type name='%s' id='%d' width='176' height='144' "
                  "framerate='15'/>",
                  EscapeAttribute(videoCodec).c_str(), PayloadId(videoCodec))
            : "<vid:payload-type name='H263' id='34' width='176' height='144' framerate='15'/>";
    std::string audio;
    if (!HasCodec(audioCodec)) {
        audio = kFullVideoAudioPart;
    } else if (Contains(peer, "/Talk.") || Contains(peer, "/gmail")) {
        audio = Format(
                    "<pho:payload-type name='%s' id='%d' "
                    "xmlns:pho='http://www.google.com/session/phone'/>",
                    EscapeAttribute(audioCodec).c_str(), PayloadId(audioCodec)) +
                kVideoAudioTail;
    } else {
        audio =
            Format(
                "<pho:payload-type name='%s' bitrate='%d' id='%d' clockrate='8000' "
                "xmlns:pho='http://www.google.com/session/phone'/>",
                EscapeAttribute(audioCodec).c_str(), Bitrate(audioCodec), PayloadId(audioCodec)) +
            kVideoAudioTail;
    }
    return video + audio;
}

}  // namespace

std::string EscapeAttribute(const Buffer& text) {
    std::string out;
    for (int i = 0; i < text.length; ++i) {
        char c = static_cast<char>(text.data[i]);
        switch (c) {
            case '"':
                out += "&quot;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string InitiateText(bool video, const Buffer& id, const Buffer& initiator, const Buffer& peer,
                         const Buffer& audioCodec, const Buffer& videoCodec) {
    std::string sid = EscapeAttribute(id);
    std::string from = EscapeAttribute(initiator);
    if (video) {
        return Format(
            "<ses:session id='%s' type='initiate' initiator='%s' "
            "xmlns:ses='http://www.google.com/session'><vid:description "
            "xmlns:vid='http://www.google.com/session/video'>%s</vid:description>"
            "</ses:session>",
            sid.c_str(), from.c_str(), VideoInitiateParts(peer, audioCodec, videoCodec).c_str());
    }
    return Format(
        "<session id='%s' type='initiate' initiator='%s' "
        "xmlns='http://www.google.com/session'>%s</session>",
        sid.c_str(), from.c_str(), AudioDescription(peer, audioCodec).c_str());
}

std::string AcceptText(const Buffer& id, const Buffer& initiator, const VornixPayloadType& chosen) {
    std::string payload =
        Format("<payload-type id='%s' name='%s'", EscapeAttribute(chosen.id).c_str(),
               EscapeAttribute(chosen.name).c_str());
    if (!Contains(initiator, "/Talk.")) {
        payload += " clockrate='8000'";
        if (chosen.bitrate.length > 0) {
            payload += Format(" bitrate='%s'", EscapeAttribute(chosen.bitrate).c_str());
        }
    }
    return Format(
        "<session id='%s' type='accept' initiator='%s' "
        "xmlns='http://www.google.com/session'><description "
        "xmlns='http://www.google.com/session/phone'>%s/></description></session>",
        EscapeAttribute(id).c_str(), EscapeAttribute(initiator).c_str(), payload.c_str());
}

std::string VideoAcceptText(const Buffer& id, const Buffer& initiator, const Buffer& audioCodec,
                            const Buffer& videoCodec, const VornixPayloadType* chosen,
                            const VornixVideoPayloadType* chosenVideo) {
    const Buffer empty;
    std::string video;
    if (HasCodec(videoCodec)) {
        video = Format(
            "<vid:payload-type id='%d' name='%s' width='176' height='144' "
            "framerate='15'/>",
            PayloadId(videoCodec), EscapeAttribute(videoCodec).c_str());
    } else {
        video = Format(
            "<vid:payload-type id='%s' name='%s' width='176' height='144' "
            "framerate='15'/>",
            EscapeAttribute(chosenVideo != nullptr ? chosenVideo->id : empty).c_str(),
            EscapeAttribute(chosenVideo != nullptr ? chosenVideo->name : empty).c_str());
    }
    const Buffer& name = chosen != nullptr ? chosen->name : empty;
    std::string audio = Format(
        "<pho:payload-type id='%s' name='%s' bitrate='%d' clockrate='8000' "
        "xmlns:pho='http://www.google.com/session/phone'/>",
        EscapeAttribute(chosen != nullptr ? chosen->id : empty).c_str(),
        EscapeAttribute(name).c_str(), Bitrate(name));
    return Format(
        "<ses:session id='%s' type='accept' initiator='%s' "
        "xmlns:ses='http://www.google.com/session'><vid:description "
        "xmlns:vid='http://www.google.com/session/video'>%s%s%s</vid:description>"
        "</ses:session>",
        EscapeAttribute(id).c_str(), EscapeAttribute(initiator).c_str(), video.c_str(),
        audio.c_str(), kVideoAudioTail);
}

std::string CandidateText(bool video, const char* name, const Buffer& id, const Buffer& initiator,
                          const CandidateFields& c) {
    const char* format =
        video ? "<ses:session xmlns:ses='http://www.google.com/session' id='%s' "
                "type='candidates' initiator='%s'><ses:candidate name='%s' protocol='%s' "
                "preference='%s' username='%s' password='%s' type='%s' network='%s' "
                "generation='%d' address='%s' port='%s'/></ses:session>"
              : "<session xmlns='http://www.google.com/session' id='%s' type='candidates' "
                "initiator='%s'><candidate name='%s' protocol='%s' preference='%s' "
                "username='%s' password='%s' type='%s' network='%s' generation='%d' "
                "address='%s' port='%s'/></session>";
    return Format(format, EscapeAttribute(id).c_str(), EscapeAttribute(initiator).c_str(), name,
                  EscapeAttribute(c.protocol).c_str(), EscapeAttribute(c.preference).c_str(),
                  EscapeAttribute(c.username).c_str(), EscapeAttribute(c.password).c_str(),
                  EscapeAttribute(c.type).c_str(), EscapeAttribute(c.network).c_str(), c.generation,
                  EscapeAttribute(c.address).c_str(), EscapeAttribute(c.port).c_str());
}

namespace {

std::string EndText(const char* type, bool video, const Buffer& id, const Buffer& initiator) {
    const char* format = video ? "<ses:session xmlns:ses='http://www.google.com/session' type='%s' "
                                 "id='%s' initiator='%s'/>"
                               : "<session type='%s' id='%s' xmlns='http://www.google.com/session' "
                                 "initiator='%s'/>";
    return Format(format, type, EscapeAttribute(id).c_str(), EscapeAttribute(initiator).c_str());
}

}  // namespace

std::string TerminateText(bool video, const Buffer& id, const Buffer& initiator) {
    return EndText("terminate", video, id, initiator);
}

std::string RejectText(bool video, const Buffer& id, const Buffer& initiator) {
    return EndText("reject", video, id, initiator);
}
