// links: gui
// Fitting a long text into a title bar of 240 pixels with the real fonts on
// the headless window: a contact's name or a status text of 3,000 and of
// 100,000 characters. The cost follows what shows, not the length.
#include <benchmark/benchmark.h>

#include <string>

#include "HeadlessToolkit.h"
#include "gui/Font.h"
#include "gui/TextFit.h"

namespace {

String LongName(int length) {
    std::string text;
    for (int i = 0; text.size() < static_cast<size_t>(length); ++i) {
        text += "Name" + std::to_string(i) + " ";
    }
    text.resize(static_cast<size_t>(length));
    return String::fromUtf8Bytes(text);
}

void BM_FitTitle(benchmark::State& state) {
    HeadlessToolkit toolkit("zel-bench-text-fit");
    const String text = LongName(static_cast<int>(state.range(0)));
    const Font bold(0, Font::StyleBold, Font::SizeMedium);
    for (auto _ : state) {
        benchmark::DoNotOptimize(FittedText(text, bold, 240));
    }
}
BENCHMARK(BM_FitTitle)->Arg(3'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
