#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/Image.h"
#include "gui/SmileySource.h"
#include "gui/TextLayout.h"
#include "gui/TextMetrics.h"
#include "gui/WidgetHost.h"

// Every unit 6 pixels wide except 'W' (30), lines 10 high with the baseline
// at 8: widths in tests are counts of units. Installed for its lifetime;
// counts the widths it measures.
class FixedWidthMetrics : public TextMetrics {
  public:
    static constexpr int Unit = 6;
    static constexpr int Wide = 30;
    static constexpr int Height = 10;
    static constexpr int Ascent = 8;

    FixedWidthMetrics() : before_(TextMetrics::install(this)) {}
    ~FixedWidthMetrics() override { TextMetrics::install(before_); }
    int height(const Font& font) const override { return Height; }
    int ascent(const Font& font) const override { return Ascent; }
    int width(const Font& font, const String& text, int start, int length) const override;

    mutable int measured = 0;
    mutable int64_t measuredUnits = 0;

  private:
    const TextMetrics* before_;
};

// A host of a fixed size that writes down what its children tell it.
class FakeHost : public WidgetHost {
  public:
    int onCommand(int command) override {
        commands.push_back(command);
        return command;
    }
    int availableHeight() override { return height; }
    int availableWidth() override { return width; }
    Screen* getScreen() override { return nullptr; }
    FormManager* getFormManager() override { return nullptr; }
    void invalidate() override { ++invalidates; }
    void onSizeChanged(int w, int h) override {}
    void setFont(const Font& f) override { font = f; }
    Font getFont() override { return font; }
    Font getBoldFont() override { return Font(font.face(), Font::StyleBold, font.size()); }
    int getSelectionColor() override { return 0x5599FF; }
    int getBackgroundColor() override { return 0xFFFFFF; }
    int getSelectedTextColor() override { return 0xFFFFFF; }
    int getTextColor() override { return 0x000000; }
    int getLineColor() override { return 0x808080; }
    int getScrollTrackColor() override { return 0xE0E0E0; }
    int getScrollThumbColor() override { return 0x808080; }
    void setSelectionColor(int) override {}
    void setBackgroundColor(int) override {}
    void setSelectedTextColor(int) override {}
    void setTextColor(int) override {}
    void setLineColor(int) override {}
    void setScrollTrackColor(int) override {}
    void setScrollThumbColor(int) override {}
    bool isNotSmartphone() override { return touch; }
    void onChildResized(Widget* child, int delta) override { resized.push_back(delta); }
    void onSelectionChanged(WidgetHost* panel) override {}
    int selectedIndex() override { return -1; }
    bool showChild(Widget* child, bool notify) override {
        ++shown;
        return canShow;
    }

    int width = 60;
    int height = 200;
    Font font;
    bool touch = false;  // no padding: heights are whole lines
    bool canShow = true;
    std::vector<int> commands;
    std::vector<int> resized;
    int invalidates = 0;
    int shown = 0;
};

// A blank picture of a given size, for icons and smileys.
std::unique_ptr<Image> BlankPicture(int width, int height);

// Stands in for the smiley set: ":)" is picture 0, ":-)" picture 1 and "8)"
// picture 2, which has no image.
class StandInSmileys : public SmileySource {
  public:
    StandInSmileys();
    int findSmile(const String& text, int& pictureIndex, String& code) override;
    Image* getSmileImage(int pictureIndex) override;

    std::unique_ptr<Image> smile;
    std::unique_ptr<Image> wink;
};

// The lines of a layout as text, fragments split by '|' and lines by '/'.
std::string LinesOf(const TextLayout& layout);
