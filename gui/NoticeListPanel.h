#pragma once

#include <cstdint>
#include <vector>

#include "gui/ListPanel.h"

struct RosterItemInfo;

// A list panel that also shows notices: a TitledText row per notice (a
// contact's name and a text), put just above the selected row, which stays
// selected, as it does when notices above it go. Notices carry a serial so that old ones can be
// dropped. The base of the chat view and the roster list; owns its rows.
class NoticeListPanel : public ListPanel {
  public:
    bool isKindOf(int typeId) const override {
        return typeId == WidgetType::NoticeListPanel || ListPanel::isKindOf(typeId);
    }

    virtual void init(WidgetHost* host, int width, int height);
    // Drops the notices two serials or more older first; clicking the notice
    // or pressing Fire on it sends command. contact is not owned.
    virtual void addNotice(const String& text, int command, const RosterItemInfo* contact,
                           int serial, bool separator);
    virtual void removeNoticesOf(const RosterItemInfo* contact);
    virtual void removeNoticesUpTo(int serial);
    void insert(int index, Widget* child) override;
    void remove(int index) override;
    void clear() override;
    // How many times its notices were looked through for some to remove: a
    // record that goes, or a chat chosen, looks at the few lists that may
    // hold its notices, not at every open chat.
    int64_t noticeLooks() const { return noticeLooks_; }

  protected:
    NoticeListPanel() = default;

  private:
    using ListPanel::init;
    // Removes every notice the test picks; the selected row stays selected.
    template <typename Pick>
    void removeNotices(Pick pick);

    // Where the notice rows stand, in rising order, moved with every row
    // that comes or goes: dropping notices looks at them alone, not at
    // every row of a list of thousands.
    std::vector<int32_t> noticeAt_;
    int64_t noticeLooks_ = 0;
};
