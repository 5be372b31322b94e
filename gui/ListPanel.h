#pragma once

#include <algorithm>
#include <vector>

#include "gui/ColouredHost.h"
#include "gui/Widget.h"

// The scrolling list of widgets behind every form's content and the base of
// menus, tab strips, grids and tables. Children are stacked along one axis
// (top to bottom, or left to right when horizontal: then a child's getHeight
// is its extent along x). The selection is a position in the content, not an
// index, so that Up and Down can step through a child taller than the view.
// Keys and pen events go to the selected child or the child under the pen.
// The panel is the host of its children; it copies its own host's colours
// and font once, in init. UI thread only.
class ListPanel : public Widget, public ColouredHost {
  public:
    static constexpr int NoDrag = -100000;

    ListPanel() = default;
    ~ListPanel() override;

    // Widget
    void penDown(int x, int y) override;
    void penMove(int x, int y) override;
    void penUp(int x, int y) override;
    void keyPressed(int key) override;
    void keyRepeated(int key) override;
    void paint(Canvas& canvas, bool focused) override;
    int getHeight() override;
    void setSize(int width, int height) override;
    bool isKindOf(int typeId) const override {
        return typeId == WidgetType::ListPanel || Widget::isKindOf(typeId);
    }

    // WidgetHost (the colours: ColouredHost, kept here only)
    int onCommand(int command) override;
    int availableHeight() override;
    int availableWidth() override;
    Screen* getScreen() override;
    FormManager* getFormManager() override;
    void invalidate() override;
    void onSizeChanged(int width, int height) override { setSize(width, height); }
    void setFont(const Font& font) override;
    Font getFont() override { return font_; }
    Font getBoldFont() override { return Font(font_.face(), Font::StyleBold, font_.size()); }
    bool isNotSmartphone() override;
    void onChildResized(Widget* child, int delta) override;
    void onSelectionChanged(WidgetHost* panel) override;
    int selectedIndex() override;
    bool showChild(Widget* child, bool notify) override;

    // Binds the host and computes the scroll-bar geometry; horizontal 1 lays
    // the children out left to right.
    virtual void init(WidgetHost* host, int width, int height, int horizontal);
    // 1: centre content shorter than the view; 0: top.
    virtual void setVerticalAlign(int align) { verticalAlign_ = align; }
    // Moving past the last (first) child goes to the first (last).
    virtual void setWrap(bool down, bool up);
    void setWrapAround(bool on) { setWrap(on, on); }
    // Up and Down scroll by pages instead of moving the selection.
    virtual void setPaging(bool on) { paging_ = on; }
    virtual void setPaddings(int left, int right, int top, int bottom);
    // Sizes every child for the available space and keeps the selected child
    // selected, at its top.
    virtual void layout(int width, int height);
    // The child must already have this panel as host and its size.
    virtual void insert(int index, Widget* child);
    int add(Widget* child);
    virtual void remove(int index);
    virtual void clear();
    // Null out of range.
    Widget* get(int index) const;
    int count() const { return static_cast<int>(children_.size()); }
    // How many children's tops have been summed so far: a child put in or
    // found near the start sums a few, never every child below.
    int64_t topsSummed() const { return topsSummed_; }
    // Index beyond the last selects the last; negative selects nothing.
    virtual void select(int index, bool notify);
    void selectAndNotify(int index) { select(index, true); }
    // The scroll offset that shows child index; the current one out of range.
    int scrollOffsetFor(int index);
    virtual void selectNext();
    virtual void selectPrevious();
    virtual void pageDown();
    virtual void pageUp();
    // type: WidgetEvent::PenDown, PenMove or PenUp; x across and y along the
    // main axis.
    virtual void onPen(int type, int x, int y);
    // type 6 pressed, 7 repeated: hands the key to the selected child.
    virtual void forwardKey(int type, int key);
    void setScrollMetrics(int content, int offset, int view);
    void updateScroll();
    void setOwnsChildren(bool on) { ownsChildren_ = on; }
    int getScrollOffset() const { return scrollOffset_; }
    // The furthest the list scrolls: the offset that shows its last rows at
    // the bottom of the view; 0 when the rows do not fill the view.
    int furthestScrollOffset();
    int getConfiguredBarWidth() const { return barWidth_; }
    void setAlwaysShowSelection(bool on) { alwaysShowSelection_ = on; }
    void setReserveScrollBar(bool on) { reserveScrollBar_ = on; }
    int scrollBarWidth() const { return reserveScrollBar_ ? barWidth_ : barWidthInEffect_; }
    // The scroll offset within range for the thumb's position.
    int thumbToOffset(int range) const;

    // The state the tests and subclasses read.
    int selectionPos() const { return selectionPos_; }
    int contentExtent() const { return contentExtent_; }
    int thumbLength() const { return thumbLength_; }
    int thumbPos() const { return thumbPos_; }
    bool isHorizontal() const { return horizontal_ != 0; }
    int paddingLeft() const { return padLeft_; }
    int paddingTop() const { return padTop_; }
    void setNoBackground(bool none) { noBackground_ = none; }
    // The top of child index along the main axis.
    int topOf(int index) const;

    static constexpr int KeyPressedType = 6;
    static constexpr int KeyRepeatedType = 7;

  protected:
    // The offset that centres content shorter than the view.
    int centring();
    void setScrollOffset(int offset) { scrollOffset_ = offset; }
    void setSelectionPos(int pos) { selectionPos_ = pos; }
    // Drops the selection after a scroll by the bar or the thumb.
    void dropSelection();
    int clampOffset(int offset);
    void notifySelection();
    // After a key moved the selection from old: the scroll bar follows and
    // the host hears of a change.
    void finishMove(int old);
    // Up and Down (Left and Right when horizontal) move the selection; other
    // keys go to the selected child.
    void moveOrForward(int type, int key);
    // The index of the child whose span holds content position pos; -1 none.
    int childAt(int pos) const;
    // Makes tops_ hold the tops up to child upTo (at most count()).
    void extendTops(int upTo) const;
    // Makes tops_ hold the tops up to the first child that starts below pos
    // (all of them when none does); returns how many tops are held (at most
    // count() + 1, the total last).
    int extendTopsPast(int pos) const;
    // The extent of child index changed, or a child came or went there.
    void dropTopsFrom(int index) { topsValid_ = std::min(topsValid_, index + 1); }

    bool reserveScrollBar_ = false;
    int32_t thumbLength_ = 0;
    int32_t thumbPos_ = 0;
    int32_t barWidth_ = 0;
    int32_t barWidthInEffect_ = 0;
    int32_t minThumb_ = 10;
    int32_t dragY_ = NoDrag;
    std::vector<Widget*> children_;
    // Beside children_: each child's extent as last seen (on insert, on a
    // resize it reports, on layout), and the running sums of them (tops_[i]
    // the top of child i, tops_[count] the total), valid below topsValid_
    // and extended on demand, so that a new last child or a lookup costs no
    // walk over every child.
    std::vector<int32_t> extents_;
    mutable std::vector<int32_t> tops_{0};
    mutable int32_t topsValid_ = 1;
    mutable int64_t topsSummed_ = 0;
    Font font_;
    int32_t verticalAlign_ = 0;
    bool wrapDown_ = false;
    bool wrapUp_ = false;
    bool paging_ = false;
    bool noBackground_ = false;
    int32_t horizontal_ = 0;
    int32_t scrollOffset_ = 0;
    int32_t selectionPos_ = -1;
    int32_t contentExtent_ = 0;
    bool ownsChildren_ = false;
    bool alwaysShowSelection_ = false;
    int32_t lastPenX_ = -1;
    int32_t lastPenY_ = -1;
    int32_t lastHit_ = -1;
    int32_t padTop_ = 2;
    int32_t padBottom_ = 2;
    int32_t padLeft_ = 2;
    int32_t padRight_ = 2;
};
