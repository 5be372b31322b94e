// links: screens
// The data-form screen on the headless 240x320 window: a search result of
// 1,000 items (built, shown and painted once: the wait the user sees, meant
// to stay within 200 ms) and a room-configuration form of the size a
// server sends (built and painted; its answer written).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "HeadlessToolkit.h"
#include "foundation/XmlView.h"
#include "gui/GuiValues.h"
#include "screens/XDataForm.h"

namespace {

std::string SearchResult(int items) {
    std::string xml =
        "<query xmlns='jabber:iq:search'><x xmlns='jabber:x:data' type='result'>"
        "<field type='hidden' var='FORM_TYPE'><value>jabber:iq:search</value></field>"
        "<reported><field var='jid' label='JID'/><field var='nick' label='Nickname'/></reported>";
    for (int i = 0; i < items; ++i) {
        std::string n = std::to_string(i);
        xml += "<item><field var='jid'><value>user" + n +
               "@example.org</value></field>"
               "<field var='nick'><value>User " +
               n + "</value></field></item>";
    }
    return xml + "</x></query>";
}

// The fields a group-chat server puts into a room's configuration form.
std::string RoomConfiguration() {
    std::string xml =
        "<x xmlns='jabber:x:data' type='form'><title>Configuration of room tea</title>"
        "<field type='hidden' var='FORM_TYPE'><value>http://jabber.org/protocol/muc#roomconfig"
        "</value></field>"
        "<field type='text-single' var='muc#roomconfig_roomname' label='Room title'>"
        "<value>Tea</value></field>"
        "<field type='text-single' var='muc#roomconfig_roomdesc' label='Room description'/>"
        "<field type='list-single' var='muc#roomconfig_lang' label='Language'>";
    for (const char* lang : {"en", "de", "fr", "es", "it", "ru", "pl", "nl"}) {
        xml += std::string("<option label='") + lang + "'><value>" + lang + "</value></option>";
    }
    xml += "<value>en</value></field>";
    for (const char* flag :
         {"persistentroom", "publicroom", "public_list", "passwordprotectedroom", "membersonly",
          "moderatedroom", "members_by_default", "changesubject", "allow_private_messages",
          "allow_query_users", "allowinvites", "allow_visitor_status", "allow_visitor_nickchange",
          "allow_voice_requests", "allow_subscription", "enablelogging", "mam"}) {
        xml += std::string("<field type='boolean' var='muc#roomconfig_") + flag + "' label='" +
               flag + "'><value>0</value></field>";
    }
    xml +=
        "<field type='text-private' var='muc#roomconfig_roomsecret' label='Password'/>"
        "<field type='list-single' var='muc#roomconfig_maxusers' label='Maximum'>"
        "<option><value>5</value></option><option><value>10</value></option>"
        "<option><value>50</value></option><option><value>100</value></option><value>100</value>"
        "</field><field type='list-single' var='muc#roomconfig_whois' label='Who sees addresses'>"
        "<option label='Moderators'><value>moderators</value></option>"
        "<option label='Anyone'><value>anyone</value></option><value>moderators</value></field>"
        "<field type='list-multi' var='muc#roomconfig_presencebroadcast' label='Broadcast'>"
        "<option><value>moderator</value></option><option><value>participant</value></option>"
        "<option><value>visitor</value></option><value>moderator</value>"
        "<value>participant</value><value>visitor</value></field>"
        "<field type='jid-multi' var='muc#roomconfig_roomadmins' label='Administrators'/>"
        "<field type='fixed'><value>Voice requests</value></field>"
        "<field type='text-single' var='muc#roomconfig_voicerequestmininterval'>"
        "<value>1800</value></field></x>";
    return xml;
}

// The toolkit on a headless window; forms are shown over nothing.
struct Screen : HeadlessToolkit {
    Screen() : HeadlessToolkit("zel-bench-data-form") {}
    // Builds the form of xml, shows it and paints it once.
    std::unique_ptr<XDataForm> open(const String& xml) {
        XmlView view;
        view.Init(xml.units().data(), 0, xml.length());
        auto form = std::make_unique<XDataForm>(forms.get(), String("Form"), String("example.org"),
                                                view, nullptr, 0);
        form->show(nullptr);
        RepaintIfCurrent(form.get());
        window->pump(0);
        return form;
    }
};

Screen& Shared() {
    static Screen screen;
    return screen;
}

void Close(std::unique_ptr<XDataForm>& form) {
    Shared().forms->forget(form.get());
    form.reset();
}

void BM_SearchResult1000BuildAndFirstPaint(benchmark::State& state) {
    Screen& s = Shared();
    String xml = String::fromUtf8Bytes(SearchResult(1000));
    for (auto _ : state) {
        std::unique_ptr<XDataForm> form = s.open(xml);
        state.PauseTiming();
        Close(form);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SearchResult1000BuildAndFirstPaint)->Unit(benchmark::kMillisecond);

void BM_SearchResult1000Answer(benchmark::State& state) {
    String xml = String::fromUtf8Bytes(SearchResult(1000));
    std::unique_ptr<XDataForm> form = Shared().open(xml);
    for (auto _ : state) {
        benchmark::DoNotOptimize(form->submitXml());
    }
    Close(form);
}
BENCHMARK(BM_SearchResult1000Answer)->Unit(benchmark::kMicrosecond);

void BM_RoomConfigurationBuildAndFirstPaint(benchmark::State& state) {
    Screen& s = Shared();
    String xml = String::fromUtf8Bytes(RoomConfiguration());
    for (auto _ : state) {
        std::unique_ptr<XDataForm> form = s.open(xml);
        state.PauseTiming();
        Close(form);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RoomConfigurationBuildAndFirstPaint)->Unit(benchmark::kMillisecond);

void BM_RoomConfigurationAnswer(benchmark::State& state) {
    String xml = String::fromUtf8Bytes(RoomConfiguration());
    std::unique_ptr<XDataForm> form = Shared().open(xml);
    for (auto _ : state) {
        benchmark::DoNotOptimize(form->submitXml());
    }
    Close(form);
}
BENCHMARK(BM_RoomConfigurationAnswer)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
