// links: screens
// The file browser over a folder of 5,000 files on the headless 240x320
// window: listing and first paint, and the filter's rebuild from the stored
// names (it must stay well inside the 400 ms pause after typing). Then the
// preview of a 4000x3000 JPEG on the send-file form: how long the GUI thread
// spends choosing the file (it never waits for the scaling), and how long the
// worker takes until the preview is ready.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "HeadlessToolkit.h"
#include "data/RosterItemInfo.h"
#include "gui/GuiValues.h"
#include "gui/Image.h"
#include "screens/FileBrowserForm.h"
#include "screens/SendFileForm.h"

namespace {

constexpr int Files = 5000;

// The toolkit on a headless window and the folders the forms read.
struct Screen : HeadlessToolkit {
    Screen() : HeadlessToolkit("zel-bench-browser") {
        std::filesystem::create_directories(folder / "many");
        for (int i = 0; i < Files; ++i) {
            std::ofstream(folder / "many" / ("file_" + std::to_string(i) + ".txt")) << i;
        }
        photo = String::fromUtf8Bytes((folder / "photo.jpg").string());
        std::unique_ptr<Image> big = Image::blankDib(4000, 3000);
        Image::save(big.get(), photo, Image::FormatJpeg);
    }
    String many() const { return String::fromUtf8Bytes((folder / "many").string() + "/"); }

    String photo;
};

Screen& Shared() {
    static Screen screen;
    return screen;
}

void BM_ListAndFirstPaint(benchmark::State& state) {
    Screen& s = Shared();
    for (auto _ : state) {
        FileBrowserForm form(s.forms.get(), s.many(), String(), false, nullptr, 1, 5);
        form.show(nullptr);
        RepaintIfCurrent(&form);
        s.window->pump(0);
        state.PauseTiming();
        s.forms->setNext(nullptr);
        s.window->pump(0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ListAndFirstPaint)->Unit(benchmark::kMillisecond);

void BM_FilterRebuild(benchmark::State& state) {
    Screen& s = Shared();
    FileBrowserForm form(s.forms.get(), s.many(), String(), false, nullptr, 1, 5);
    form.show(nullptr);
    s.window->pump(0);
    const char* filters[] = {"file_1", "file_42", ""};
    int i = 0;
    for (auto _ : state) {
        form.filter().setText(String(filters[i++ % 3]));
        form.onCommand(FileBrowserForm::FilterDue);
        s.window->pump(0);
    }
    state.counters["entries_last"] = form.contentCount();
    s.forms->setNext(nullptr);
    s.window->pump(0);
}
BENCHMARK(BM_FilterRebuild)->Unit(benchmark::kMillisecond);

void BM_PreviewOf4000x3000Jpeg(benchmark::State& state) {
    Screen& s = Shared();
    RosterItemInfo contact;
    contact.jid = "ann@example.org";
    SendFileForm form(s.forms.get(), &contact, nullptr, 51109);
    form.show(nullptr);
    s.window->pump(0);
    double guiMs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        form.setFile(s.photo);
        auto chosen = std::chrono::steady_clock::now();
        form.waitForPreviews();
        guiMs = std::chrono::duration<double, std::milli>(chosen - start).count();
    }
    state.counters["gui_thread_ms"] = guiMs;
    s.forms->setNext(nullptr);
    s.window->pump(0);
}
BENCHMARK(BM_PreviewOf4000x3000Jpeg)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
