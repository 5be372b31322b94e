// links: foundation
// XmlView lookups on a roster result of 200 items, the largest stanza a
// client reads often.
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/XmlView.h"

namespace {

const String& Roster() {
    static const String text = [] {
        std::string s =
            "<iq from='me@example.org' to='me@example.org/zel' type='result' id='42'>"
            "<query xmlns='jabber:iq:roster' ver='ver7'>";
        for (int i = 0; i < 200; ++i) {
            std::string n = std::to_string(i);
            s += "<item jid='contact" + n + "@example.org' name='Contact &amp; " + n +
                 "' subscription='both'" + (i % 7 == 0 ? " ask='subscribe'" : "") +
                 "><group>Friends</group>" + (i % 3 == 0 ? "<group>Work</group>" : "") + "</item>";
        }
        s += "</query></iq>";
        return String::fromUtf8Bytes(s);
    }();
    return text;
}

XmlView View() {
    XmlView view;
    view.Init(Roster().c_str(), 0, Roster().length());
    return view;
}

void BM_Name(benchmark::State& state) {
    XmlView view = View();
    for (auto _ : state) {
        benchmark::DoNotOptimize(view.Name());
    }
}
BENCHMARK(BM_Name);

void BM_Attribute(benchmark::State& state) {
    XmlView view = View();
    for (auto _ : state) {
        benchmark::DoNotOptimize(view.Attribute("type"));
        benchmark::DoNotOptimize(view.Attribute("id"));
    }
}
BENCHMARK(BM_Attribute);

// Child has to find the end of every earlier sibling: the last item is the
// worst case of a lookup by name.
void BM_Child(benchmark::State& state) {
    XmlView view = View();
    for (auto _ : state) {
        XmlView query = view.Child("query");
        benchmark::DoNotOptimize(query.Child("item"));
        benchmark::DoNotOptimize(query.Child("missing"));
    }
}
BENCHMARK(BM_Child);

// What the roster handler does: walk every item and read its fields.
void BM_NextChildWalk(benchmark::State& state) {
    XmlView view = View();
    long items = 0;
    for (auto _ : state) {
        XmlView query = view.Child("query");
        XmlView item;
        items = 0;
        while (query.NextChild(item)) {
            benchmark::DoNotOptimize(item.Attribute("jid"));
            benchmark::DoNotOptimize(item.Attribute("name"));
            benchmark::DoNotOptimize(item.Attribute("subscription"));
            benchmark::DoNotOptimize(item.Child("group").Text());
            ++items;
        }
    }
    state.counters["items"] = static_cast<double>(items);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Roster().length() * 2);
}
BENCHMARK(BM_NextChildWalk);

}  // namespace

// A message whose body comes after n foreign elements of the same name: a
// lookup by namespace (or by name, for a body of ours written with a prefix)
// resolves each of them.
String ForeignBodies(int64_t n, const char* foreign, const char* ours) {
    std::string s = "<message from='a@example.org/r' type='chat'>";
    for (int64_t i = 0; i < n; ++i) {
        s += foreign;
    }
    s += ours;
    s += "</message>";
    return String::fromUtf8Bytes(s);
}

void BM_ChildAmongForeignNames(benchmark::State& state) {
    const String text =
        ForeignBodies(state.range(0), "<body xmlns='urn:other'/>", "<body>hello</body>");
    XmlView view;
    view.Init(text.c_str(), 0, text.length());
    for (auto _ : state) {
        benchmark::DoNotOptimize(view.Child("body", "jabber:client").Text());
    }
}
BENCHMARK(BM_ChildAmongForeignNames)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_ChildByNameAmongForeignPrefixes(benchmark::State& state) {
    const String text = ForeignBodies(state.range(0), "<e:body xmlns:e='urn:other'/>",
                                      "<c:body xmlns:c='jabber:client'>hello</c:body>");
    XmlView view;
    view.Init(text.c_str(), 0, text.length());
    for (auto _ : state) {
        benchmark::DoNotOptimize(view.Child("body").Text());
    }
}
BENCHMARK(BM_ChildByNameAmongForeignPrefixes)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
