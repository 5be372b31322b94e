// links: screens
// 5,000 contacts in the contact list on the headless 240x320 window:
// inserting them (with the GUI thread's time per row for the first and the
// last thousand), a full paint of the list, and one presence change (the
// row moved to its new place, then the list painted). Prints the growth of the
// resident set per contact and the peak.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "HeadlessToolkit.h"
#include "ProcessMemory.h"
#include "ThreadCpuTime.h"
#include "data/ContactValues.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "gui/Form.h"
#include "gui/GuiValues.h"
#include "screens/ContactPresentation.h"
#include "screens/RosterListPanel.h"

namespace {

constexpr int Contacts = 5000;

// The toolkit on a headless window with one form showing the list.
struct Screen : HeadlessToolkit {
    Screen() : HeadlessToolkit("zel-bench-roster") {
        UseContactPresentation();
        settings.sortStatus = true;
        form = std::make_unique<Form>(forms.get());
        form->setTitle("Everyone", nullptr);
        auto made = std::make_unique<RosterListPanel>();
        made->init(form.get(), ScreenWidth(), form->contentHeight(), 51134);
        panel = made.get();
        form->replaceContentPanel(std::move(made));
        form->show(nullptr);
        window->pump(0);
        long before = ResidentKb();
        for (int i = 0; i < Contacts; ++i) {
            auto contact = std::make_unique<RosterItemInfo>();
            contact->name = String("Contact ") + i;
            contact->jid = String("contact") + i + "@example.org";
            contact->kind = i % 7 == 0 ? KindGTalk : KindJabber;
            contact->show = i % 6;
            contact->status = i % 3 == 0 ? String("out for lunch") : String();
            contacts.push_back(std::move(contact));
        }
        long records = ResidentKb();
        for (auto& contact : contacts) {
            panel->addContact(contact.get());
        }
        paint();
        recordKbPerContact = static_cast<double>(records - before) / Contacts;
        rowKbPerContact = static_cast<double>(ResidentKb() - records) / Contacts;
    }
    ~Screen() { form.reset(); }
    void paint() {
        RepaintIfCurrent(form.get());
        window->pump(0);
    }

    std::unique_ptr<Form> form;
    RosterListPanel* panel = nullptr;
    std::vector<std::unique_ptr<RosterItemInfo>> contacts;
    double recordKbPerContact = 0;  // the main form's records
    double rowKbPerContact = 0;     // the list's rows
};

Screen& Shared() {
    static Screen screen;
    return screen;
}

void BM_Insert5000(benchmark::State& state) {
    Screen& s = Shared();
    // The first and the last thousand rows apart: a row costs the same
    // whatever the list's length.
    constexpr int Part = 1000;
    double firstMicros = 0;
    double lastMicros = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.panel->clear();
        state.ResumeTiming();
        for (int i = 0; i < Contacts; i += Part) {
            const double cpu = ThreadCpuMicros();
            for (int k = i; k < i + Part; ++k) {
                s.panel->addContact(s.contacts[k].get());
            }
            const double spent = ThreadCpuMicros() - cpu;
            firstMicros += i == 0 ? spent : 0;
            lastMicros += i + Part == Contacts ? spent : 0;
        }
    }
    const double runs = static_cast<double>(state.iterations()) * Part;
    state.counters["us_per_row_first_1000"] = firstMicros / runs;
    state.counters["us_per_row_last_1000"] = lastMicros / runs;
    state.counters["record_kb_per_contact"] = s.recordKbPerContact;
    state.counters["row_kb_per_contact"] = s.rowKbPerContact;
}
BENCHMARK(BM_Insert5000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FullPaint(benchmark::State& state) {
    Screen& s = Shared();
    s.panel->select(Contacts / 2, false);
    for (auto _ : state) {
        s.paint();
    }
}
BENCHMARK(BM_FullPaint)->Unit(benchmark::kMillisecond);

void BM_PresenceUpdate(benchmark::State& state) {
    Screen& s = Shared();
    int i = 0;
    for (auto _ : state) {
        RosterItemInfo* contact = s.contacts[(i * 7919) % Contacts].get();
        contact->show = (contact->show + 1) % 6;
        s.panel->updateContact(contact, -1);
        s.paint();
        ++i;
    }
}
BENCHMARK(BM_PresenceUpdate)->Unit(benchmark::kMillisecond);

void BM_PeakResident(benchmark::State& state) {
    Shared();
    for (auto _ : state) {
        state.counters["peak_rss_kb"] = static_cast<double>(PeakResidentKb());
    }
}
BENCHMARK(BM_PeakResident)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
