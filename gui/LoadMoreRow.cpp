#include "gui/LoadMoreRow.h"

#include "gui/TextLayout.h"
#include "gui/WidgetHost.h"

namespace {

constexpr uint32_t RowColour = 0x0000FF;

}  // namespace

void LoadMoreRow::init(WidgetHost* host, const String& text, std::function<void()> action) {
    action_ = std::move(action);
    Label::init(host, TextLayout(text, host->getFont(), RowColour), nullptr, true, nullptr, true);
}

void LoadMoreRow::setText(const String& text) {
    const int before = getHeight();
    Label::init(host_, TextLayout(text, host_->getFont(), RowColour), nullptr, true, nullptr, true);
    contentChanged(before);
}

int LoadMoreRow::fireEvent(int event) {
    if ((event == WidgetEvent::Fire || event == WidgetEvent::Click) && action_) {
        action_();
        return 1;
    }
    return Label::fireEvent(event);
}
