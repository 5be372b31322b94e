#pragma once

#include <map>
#include <vector>

#include "gui/Label.h"

// Where a link's text was drawn at the last paint, in label coordinates.
struct LinkRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// A chat message or data-form text: wrapped rich text with inline pictures
// and links, optionally collapsed to a few lines with a "more" picture. A text
// fragment belongs to link i when the top byte of its selected colour is
// i + 1. A tap on a link of a row drawn selected fires LinkActivated; the
// owner then reads getSelectedLink and getLinks and opens the link itself.
class RichLabel : public Label {
  public:
    // The "more" picture shown on a collapsed message.
    static constexpr int MoreImageId = 182;
    static constexpr uint32_t PressedLinkColor = 0xFFFF00;

    void penDown(int x, int y) override;
    void penUp(int x, int y) override;
    void paint(Canvas& canvas, bool focused) override;
    void setSize(int width, int height) override;
    bool isKindOf(int typeId) const override {
        return typeId == WidgetType::RichLabel || Label::isKindOf(typeId);
    }

    using Label::init;
    void init(WidgetHost* host, const TextLayout& layout, bool wrapAtSpaces, int collapseLines,
              bool collapsed);
    bool isCollapsed() const { return collapsed_; }
    // Lays out again, reports a height change and asks for a repaint.
    void setCollapsed(bool collapsed);
    int lineCount() const { return layout_.lineCount(); }
    // The link last hit by the pen; -1 for none.
    int getSelectedLink() const { return selectedLink_; }
    bool hasLinks() const { return !links_.empty(); }
    std::vector<String> getLinks() const { return links_; }
    void setLinks(const std::vector<String>& links) { links_ = links; }
    // The link drawn at (x, y) at the last paint; -1 for none.
    int hitTest(int x, int y) const;

  protected:
    void underFragment(Canvas& canvas, const TextFragment& fragment, int left, int top, int width,
                       int lineHeight) override;

  private:
    // The link a fragment belongs to; -1 for plain text or an unknown link.
    int linkOf(const TextFragment& fragment) const;

    std::vector<String> links_;
    bool linkPressed_ = false;
    int32_t selectedLink_ = -1;
    std::map<int32_t, std::vector<LinkRect>> linkRects_;
    int32_t collapseLines_ = 0;
    bool collapsed_ = false;
    bool focusedPaint_ = false;  // the paint under way is focused
};
