// links: foundation
// XmlView and XmlElement over arbitrary 16-bit text: every accessor, and a
// bounded walk over the children, each copied out as well. An odd-sized
// input is taken one unit per byte, an even-sized one as raw 16-bit units.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "foundation/XmlElement.h"
#include "foundation/XmlView.h"

namespace {

const char* const kNames[] = {"a", "b", "iq", "stream:stream", "x", ""};

void exercise(XmlView& view, int depth, int& budget) {
    if (--budget < 0) {
        return;
    }
    view.Name();
    view.Text();
    view.ToString();
    // A child copied out with the declarations around it. (Where an
    // attribute value stands without quotes, the attribute and tag scans
    // part ways, and the copy may read in another namespace: the stream
    // reader refuses such a tag.)
    if (depth > 0) {
        XmlElement alone(view);
        alone.View().Namespace();
    }
    for (const char* name : kNames) {
        view.Attribute(name);
        view.Child(name, "jabber:client");
        XmlView child = view.Child(name);
        if (!child.IsEmpty() && depth < 6) {
            exercise(child, depth + 1, budget);
        }
    }
    view.FindElementEnd(view.Start());
    view.FindEndTagBackward(view.Start(), (view.Start() + view.End()) / 2);
    XmlView child;
    while (view.NextChild(child) && budget > 0) {
        if (depth < 6) {
            exercise(child, depth + 1, budget);
        } else {
            --budget;
        }
    }
    view.ResetChildCursor();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) {
        return 0;
    }
    int count = (size % 2 == 1) ? static_cast<int>(size) : static_cast<int>(size / 2);
    // Exactly sized, so that any read past the end is caught.
    std::unique_ptr<char16_t[]> units(new char16_t[static_cast<size_t>(count)]);
    if (size % 2 == 1) {
        for (int i = 0; i < count; ++i) {
            units[static_cast<size_t>(i)] = data[i];
        }
    } else {
        std::memcpy(units.get(), data, size);
    }

    XmlView view;
    view.Init(units.get(), 0, count);
    int budget = 300;
    exercise(view, 0, budget);

    // A view on the middle of the text must not look outside its range.
    if (count > 4) {
        XmlView middle;
        middle.Init(units.get(), count / 4, count / 2);
        budget = 100;
        exercise(middle, 0, budget);
    }

    XmlElement element(view);
    XmlElement copy(element);
    copy.Name();
    copy.Attribute("a");
    XmlView child;
    copy.NextChild(child);
    return 0;
}
