#pragma once

#include <cstdint>
#include <memory>

#include "foundation/Timer.h"
#include "gui/ColouredHost.h"
#include "gui/CommandListener.h"
#include "gui/FormSoftKeys.h"
#include "gui/FormTitle.h"
#include "gui/MenuPanel.h"
#include "gui/Screen.h"

class EditField;
class FormManager;
class Image;
class ListPanel;
class TabStrip;

// The toolkit's own command ids.
namespace ToolkitCommand {
constexpr int MenuItemChosen = 100215;
constexpr int CloseMenu = 100214;
constexpr int GoBack = 7566134;
}  // namespace ToolkitCommand

// The base of every screen: from top to bottom a title bar (a red notice bar
// instead while a notice is set), an optional header tab strip, the content
// list, an optional red status line, and two soft keys shown on the window's
// soft-key bar. It opens a pop-up menu and one submenu over the content,
// routes keys and pen events to whichever part is active, turns menu choices
// into commands and hands every command it does not handle itself to its
// command listener. It remembers the form it was opened from and goes back
// to it. UI thread only.
class Form : public Screen, public ColouredHost, public TimerTarget {
  public:
    explicit Form(FormManager* formManager);
    ~Form() override;

    // Screen
    void paint(Canvas& canvas) override;
    void keyPressed(int key) override;
    void keyRepeated(int key) override;
    NativeEdit* focusedEdit() override;
    void penDown(int x, int y) override;
    void penUp(int x, int y) override;
    void penMove(int x, int y) override;
    void refreshSoftKeys() override { softKeyBar_.refresh(); }
    // Closes the submenu, else the menu, else goes back; false on a form
    // with neither a menu open nor a form to go back to.
    bool backPressed() override;

    // hAlign: 0 left, 1 right, 2 centred; vAlign: 0 above the soft keys, 1
    // top, 2 centred.
    virtual void showMenu(bool open, int hAlign, int vAlign);
    // Only while the menu is open.
    virtual void showSubmenu(bool open);
    void setCommandListener(CommandListener* listener) { commandListener_ = listener; }
    // The left key for a Command or Confirm kind, else the right key.
    void setSoftKey(int command, const String& label, SoftKeyKind kind);
    void setSoftKeyText(int command, int langId, SoftKeyKind kind);
    void goBack();
    // type: WidgetEvent::PenDown, PenMove or PenUp.
    virtual void penEvent(int type, int x, int y);
    // type 6 pressed, 7 repeated.
    virtual void keyEvent(int type, int key);
    String getTitle() const { return title_.getText(); }
    void setTitle(const String& text, Image* icon);
    String getNotice() const { return notice_.getText(); }
    void setNotice(const String& text);
    String getStatus() const { return status_.getText(); }
    void setStatusColored(const String& text, int colour);
    // How many messages the form has shown in its status or note lines: a
    // message shown again changes no pixel but is still an answer.
    std::uint64_t messagesShown() const { return messagesShown_; }
    void setStatus(const String& text) { setStatusColored(text, BarRed); }
    // Takes the font sizes of the settings again and lays the form out.
    virtual void applyFonts();
    Font getSmallFont() const { return Font(font_.face(), font_.style(), Font::SizeSmall); }
    void setContentVAlign(int align);
    void setContentPaddings(int left, int right, int top, int bottom);
    // The widget moves to the content panel as its host.
    void insertContent(int index, Widget* widget);
    int addContent(Widget* widget);
    void removeContent(int index);
    void clearContent();
    Widget* getContent(int index) const;
    int contentCount() const;
    void selectContent(int index);
    void updateContentScroll();
    void setHeaderVisible(bool visible);
    bool isHeaderVisible() const { return headerVisible_; }
    bool focusedEditHasText();
    // The edit of the content row at index that takes typed text; null for
    // none (no such row, not a field, read-only).
    virtual NativeEdit* editAt(int index);
    // Opens the form over previous, which Back returns to. With no row
    // selected, the first that takes text is.
    void show(Screen* previous);
    void activate();
    void setContentPaging(bool on);
    MenuPanel* getMenu() { return &menu_; }
    MenuPanel* getSubmenu() { return &submenu_; }
    void setContentWrap(bool down, bool up);
    int contentHeight();
    // The status line's height; 0 while it is empty.
    int statusHeight();
    int clientHeight();
    // Sizes a menu panel to its items within the screen above the soft keys.
    void fitMenu(MenuPanel& panel, int& width, int& height);

    // WidgetHost (the colours: ColouredHost, passed on to the content)
    int onCommand(int id) override;
    int availableHeight() override;
    int availableWidth() override;
    Screen* getScreen() override { return this; }
    FormManager* getFormManager() override { return formManager_; }
    // A part changed what it shows: the window repaints when the form is current.
    void invalidate() override;
    void onSizeChanged(int width, int height) override;
    void setFont(const Font& font) override;
    Font getFont() override { return font_; }
    Font getBoldFont() override { return Font(font_.face(), Font::StyleBold, font_.size()); }
    bool isNotSmartphone() override { return Screen::isNotSmartphone(); }
    String caption() const override { return getTitle(); }
    void onChildResized(Widget* child, int delta) override;
    void onSelectionChanged(WidgetHost* panel) override {}
    int selectedIndex() override;
    bool showChild(Widget* child, bool notify) override;

    void onTimer(int baseId, std::int64_t instance) override {}

    // The parts, for owners and tests.
    ListPanel* getContentPanel() { return content_.get(); }
    // Puts panel (set up with this form as host) in place of the content
    // panel, sized to the content area, and hands back the one it replaced.
    std::unique_ptr<ListPanel> replaceContentPanel(std::unique_ptr<ListPanel> panel);
    TabStrip* getHeader() { return header_.get(); }
    // Puts strip (attached to this form) in place of the header strip, sized
    // to the screen width, and leaves the one it replaced in strip.
    void swapHeader(std::unique_ptr<TabStrip>& strip);
    FormSoftKeys& getFormSoftKeys() { return softKeyBar_; }
    FormTitle& getTitleBar() { return title_; }
    FormTitle& getStatusBar() { return status_; }
    FormTitle& getNoticeBar() { return notice_; }
    bool isMenuOpen() const { return menuOpen_; }
    bool isSubmenuOpen() const { return submenuOpen_; }
    Screen* getBackTarget() const { return backTarget_; }
    // Where Back leads from now on, without showing the form.
    void setBackTarget(Screen* target) { backTarget_ = target; }
    Screen* wayBack() const override { return backTarget_; }
    void takeWayBack(Screen* screen) override;
    // Every form whose way back is gone (being deleted) leads to instead.
    static void WayBackGone(Screen* gone, Screen* instead);
    // Where the menu and the submenu are drawn.
    int menuX() const;
    int menuY() const;
    int submenuX() const;
    int submenuY() const;

    static constexpr int TitleBlue = 0x5599FF;
    static constexpr int BarRed = 0xCC4444;

  protected:
    // The content panel takes every colour set on the form.
    void passColourOn(ColourSetter setter, int colour) override;
    // For a form that focuses its field itself, at its own time: show
    // leaves the selection alone.
    void keepSelectionOnShow() { focusOnShow_ = false; }
    void countMessage() { ++messagesShown_; }
    // Says in the field's note line, in red, why the form did not take it.
    void refuseField(EditField& field, const String& why);
    // The same for an empty field; whether the field was empty.
    bool refuseIfEmpty(EditField& field, int whyLang);

  private:
    // The form's own listener: hands every id back to the form's onCommand.
    class OwnListener : public CommandListener {
      public:
        explicit OwnListener(Form& form) : form_(form) {}
        void onCommand(int id) override { form_.onCommand(id); }

      private:
        Form& form_;
    };
    int headerHeight() const;
    // The soft keys take no room of the screen: the window draws their bar.
    int barHeight() const { return 0; }
    void layOut() { onSizeChanged(0, 0); }

    FormSoftKeys softKeyBar_;
    FormTitle title_;
    MenuPanel menu_;
    MenuPanel submenu_;
    FormTitle notice_;
    FormTitle status_;
    SoftKey savedLeftKey_;
    SoftKey savedRightKey_;
    FormManager* formManager_;
    Screen* backTarget_ = nullptr;
    bool menuOpen_ = false;
    int menuHeight_ = 0;
    int menuWidth_ = 0;
    int menuHAlign_ = 0;
    int menuVAlign_ = 0;
    bool submenuOpen_ = false;
    int submenuHeight_ = 0;
    int submenuWidth_ = 0;
    int savedLeftCommand_ = 0;
    int savedRightCommand_ = 0;
    Font font_;
    bool headerVisible_ = false;
    bool focusOnShow_ = true;
    int lastMenuIndex_ = -1;
    std::uint64_t messagesShown_ = 0;
    int layoutHeight_ = 0;
    int layoutWidth_ = 0;
    OwnListener ownListener_{*this};
    CommandListener* commandListener_ = &ownListener_;
    // Destroyed first: the header and the content before the other parts.
    std::unique_ptr<TabStrip> header_;
    std::unique_ptr<ListPanel> content_;
};
