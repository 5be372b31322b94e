#include "gui/Form.h"

#include "gui/ToolkitShared.h"

#include <vector>

#include "gui/Button.h"
#include "gui/Canvas.h"
#include "gui/EditField.h"
#include "gui/FormManager.h"
#include "gui/GuiSettings.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/ListPanel.h"
#include "gui/NativeEdit.h"
#include "gui/TabStrip.h"

namespace {

bool within(int x, int y, int left, int top, int width, int height) {
    return x >= left && x < left + width && y >= top && y < top + height;
}

// Every form alive, so that a deleted screen is no form's way back. UI thread.
std::vector<Form*>& LiveForms() {
    static std::vector<Form*> forms;
    return forms;
}

}  // namespace

void Form::WayBackGone(Screen* gone, Screen* instead) {
    for (Form* form : LiveForms()) {
        if (form->backTarget_ == gone) {
            form->backTarget_ = instead == form ? nullptr : instead;
        }
    }
}

void Form::takeWayBack(Screen* screen) {
    if (backTarget_ == nullptr && screen != this) {
        backTarget_ = screen;
    }
}

Form::Form(FormManager* formManager) : formManager_(formManager) {
    LiveForms().push_back(this);
    font_ = Font(TheGuiSettings().defaultFont);
    for (FormTitle* bar : {&title_, &notice_, &status_}) {
        bar->init(this, String());
        bar->setBarColor(bar == &title_ ? TitleBlue : BarRed);
        bar->setColor(toolkit::White);
    }
    status_.setWrapped(true);
    softKeyBar_.attach(this);
    header_ = std::make_unique<TabStrip>();
    header_->attach(this);
    content_ = std::make_unique<ListPanel>();
    content_->init(this, ScreenWidth(), contentHeight(), 0);
    int menuHeight = ScreenHeight() - barHeight() - title_.getHeight();
    for (MenuPanel* panel : {&menu_, &submenu_}) {
        panel->init(this, ScreenWidth(), menuHeight, ToolkitCommand::MenuItemChosen);
        panel->setFont(Font(TheGuiSettings().menuFont));
    }
    layOut();
}

Form::~Form() {
    std::erase(LiveForms(), this);
    // A form that goes with its menu open takes the menu's hold on the
    // window's input with it.
    if (menuOpen_) {
        setMenuModal(false);
    }
    header_.reset();
    content_.reset();
}

std::unique_ptr<ListPanel> Form::replaceContentPanel(std::unique_ptr<ListPanel> panel) {
    content_.swap(panel);
    layOut();
    return panel;
}

int Form::headerHeight() const {
    return headerVisible_ ? header_->stripHeight() : 0;
}

int Form::clientHeight() {
    return ScreenHeight() - title_.getHeight() - barHeight() - headerHeight();
}

int Form::contentHeight() {
    return clientHeight() - statusHeight();
}

int Form::statusHeight() {
    return status_.getText().isEmpty() ? 0 : status_.getHeight();
}

int Form::availableHeight() {
    return ScreenHeight();
}

int Form::availableWidth() {
    return ScreenWidth();
}

void Form::onSizeChanged(int, int) {
    int w = ScreenWidth();
    int h = ScreenHeight();
    layoutWidth_ = w;
    layoutHeight_ = h;
    title_.setSize(w, h);
    notice_.setSize(w, h);
    status_.setSize(w, h);
    if (header_ != nullptr) {
        header_->setSize(w, header_->stripHeight());
    }
    if (content_ != nullptr) {
        content_->setSize(w, contentHeight());
    }
    softKeyBar_.setSize(w, h);
    if (menuOpen_) {
        fitMenu(menu_, menuWidth_, menuHeight_);
        if (submenuOpen_) {
            fitMenu(submenu_, submenuWidth_, submenuHeight_);
        }
    }
}

void Form::fitMenu(MenuPanel& panel, int& width, int& height) {
    width = ScreenWidth();
    height = ScreenHeight() - barHeight() - title_.getHeight();
    panel.setSize(width, height);
    if (panel.preferredWidth() < width) {
        width = panel.preferredWidth();
        panel.setSize(width, height);
    }
    if (panel.getHeight() < height) {
        height = panel.getHeight();
        panel.setSize(width, height);
        return;
    }
    width += panel.scrollBarWidth();
    panel.setSize(width, height);
}

int Form::menuX() const {
    int w = layoutWidth_;
    if (menuHAlign_ == 1) {
        return w - menuWidth_;
    }
    return menuHAlign_ == 2 ? (w - menuWidth_) / 2 : 0;
}

int Form::menuY() const {
    int above = layoutHeight_ - barHeight() - menuHeight_;
    if (menuVAlign_ == 0) {
        return above;
    }
    return menuVAlign_ == 2 ? above / 2 : 0;
}

int Form::submenuX() const {
    int w = layoutWidth_;
    if (menuHAlign_ == 0 || menuHAlign_ == 2) {
        int x = menuWidth_;
        return x >= w - submenuWidth_ - 1 ? w - submenuWidth_ - 1 : x;
    }
    if (menuHAlign_ == 1) {
        int x = w - submenuWidth_ - menuWidth_;
        return x >= 0 ? x : 0;
    }
    return 0;
}

int Form::submenuY() const {
    bool low = menuVAlign_ == 0 || menuVAlign_ == 2;
    int y = low ? layoutHeight_ - barHeight() - submenuHeight_ : 0;
    if (lastMenuIndex_ >= 0 && lastMenuIndex_ < menu_.count()) {
        Widget* item = menu_.get(lastMenuIndex_);
        if (item->isKindOf(WidgetType::Button)) {
            int u = static_cast<Button*>(item)->getPaintedY();
            if ((low && u < y) || (menuVAlign_ == 1 && y < u)) {
                y = u - menu_.paddingTop();
            }
        }
    }
    return y;
}

void Form::paint(Canvas& canvas) {
    if (ScreenWidth() != layoutWidth_ || ScreenHeight() != layoutHeight_) {
        layOut();
    }
    int w = layoutWidth_;
    int h = layoutHeight_;
    int x0 = canvas.getTranslateX();
    int y0 = canvas.getTranslateY();
    FormTitle& bar = notice_.getText().isEmpty() ? title_ : notice_;
    bar.paint(canvas, false);
    canvas.translate(0, bar.getHeight());
    if (headerVisible_) {
        header_->paint(canvas, true);
        canvas.translate(0, header_->stripHeight());
    }
    content_->paint(canvas, !menuOpen_ && !submenuOpen_);
    canvas.translate(x0 - canvas.getTranslateX(), y0 - canvas.getTranslateY());
    if (!status_.getText().isEmpty()) {
        canvas.translate(0, h - barHeight() - status_.getHeight());
        status_.paint(canvas, false);
        canvas.translate(x0 - canvas.getTranslateX(), y0 - canvas.getTranslateY());
    }
    canvas.translate(0, h - barHeight());
    softKeyBar_.paint(canvas, false);
    canvas.translate(x0 - canvas.getTranslateX(), y0 - canvas.getTranslateY());
    if (menuOpen_) {
        canvas.translate(menuX(), menuY());
        menu_.paint(canvas, true);
        canvas.translate(x0 - canvas.getTranslateX(), y0 - canvas.getTranslateY());
        if (submenuOpen_) {
            canvas.translate(submenuX(), submenuY());
            submenu_.paint(canvas, true);
            canvas.translate(x0 - canvas.getTranslateX(), y0 - canvas.getTranslateY());
        }
    }
    (void)w;
}

void Form::keyPressed(int key) {
    keyEvent(ListPanel::KeyPressedType, key);
    RepaintIfCurrent(this);
}

void Form::keyRepeated(int key) {
    keyEvent(ListPanel::KeyRepeatedType, key);
    RepaintIfCurrent(this);
}

void Form::penDown(int x, int y) {
    penEvent(WidgetEvent::PenDown, x, y);
    RepaintIfCurrent(this);
}

void Form::penUp(int x, int y) {
    penEvent(WidgetEvent::PenUp, x, y);
    RepaintIfCurrent(this);
}

void Form::penMove(int x, int y) {
    penEvent(WidgetEvent::PenMove, x, y);
    RepaintIfCurrent(this);
}

NativeEdit* Form::focusedEdit() {
    return editAt(content_->selectedIndex());
}

NativeEdit* Form::editAt(int index) {
    return EditableField(getContent(index));
}

bool Form::focusedEditHasText() {
    NativeEdit* edit = focusedEdit();
    return edit != nullptr && !edit->getText().isEmpty();
}

void Form::keyEvent(int type, int key) {
    bool pressed = type == ListPanel::KeyPressedType;
    auto send = [&](Widget& widget) { pressed ? widget.keyPressed(key) : widget.keyRepeated(key); };
    if (menuOpen_ && submenuOpen_) {
        if (pressed && key == KeyCode::Left) {
            showSubmenu(false);
            return;
        }
        send(submenu_);
        send(softKeyBar_);
        return;
    }
    if (menuOpen_) {
        send(menu_);
        send(softKeyBar_);
        return;
    }
    if ((key == KeyCode::Left || key == KeyCode::Right) && !focusedEditHasText()) {
        send(*header_);
    }
    send(*content_);
    send(softKeyBar_);
}

void Form::penEvent(int type, int x, int y) {
    int h = layoutHeight_;
    int barTop = h - barHeight();
    if (menuOpen_ && submenuOpen_) {
        int sx = submenuX();
        int sy = submenuY();
        if (within(x, y, sx, sy, submenuWidth_, submenuHeight_)) {
            submenu_.pen(type, x - sx, y - sy);
            softKeyBar_.pen(type, x, y - barTop);
            return;
        }
        if (y > barTop) {
            softKeyBar_.pen(type, x, y - barTop);
            return;
        }
        showSubmenu(false);
    }
    if (menuOpen_) {
        int mx = menuX();
        int my = menuY();
        if (within(x, y, mx, my, menuWidth_, menuHeight_)) {
            menu_.pen(type, x - mx, y - my);
            softKeyBar_.pen(type, x, y - barTop);
        } else if (y <= barTop) {
            showMenu(false, 0, 0);
        } else {
            softKeyBar_.pen(type, x, y - barTop);
        }
        return;
    }
    int titleHeight = title_.getHeight();
    if (notice_.getText().isEmpty()) {
        title_.pen(type, x, y);
    }
    if (headerVisible_) {
        header_->pen(type, x, y - titleHeight);
    }
    content_->pen(type, x, y - headerHeight() - titleHeight);
    softKeyBar_.pen(type, x, y - barTop);
}

void Form::showMenu(bool open, int hAlign, int vAlign) {
    if (open) {
        fitMenu(menu_, menuWidth_, menuHeight_);
        savedLeftCommand_ = softKeyBar_.getCommand(FormSoftKeys::Left);
        savedRightCommand_ = softKeyBar_.getCommand(FormSoftKeys::Right);
        savedLeftKey_ = softKeyBar_.getSoftKey(FormSoftKeys::Left);
        savedRightKey_ = softKeyBar_.getSoftKey(FormSoftKeys::Right);
        softKeyBar_.setSoftKey(
            FormSoftKeys::Left, ToolkitCommand::MenuItemChosen,
            SoftKey{GetLangString(toolkit::SelectText), SoftKeyKind::Command, nullptr});
        softKeyBar_.setSoftKey(
            FormSoftKeys::Right, ToolkitCommand::CloseMenu,
            SoftKey{GetLangString(toolkit::CancelText), SoftKeyKind::Cancel, nullptr});
        menu_.select(0, false);
        menuOpen_ = true;
        setMenuModal(true);
    } else {
        if (menuOpen_) {
            softKeyBar_.setSoftKey(FormSoftKeys::Left, savedLeftCommand_, savedLeftKey_);
            softKeyBar_.setSoftKey(FormSoftKeys::Right, savedRightCommand_, savedRightKey_);
        }
        menuOpen_ = false;
        submenuOpen_ = false;
        setMenuModal(false);
    }
    menuHAlign_ = hAlign;
    menuVAlign_ = vAlign;
}

void Form::showSubmenu(bool open) {
    if (open && menuOpen_) {
        fitMenu(submenu_, submenuWidth_, submenuHeight_);
        submenu_.select(0, false);
        submenuOpen_ = true;
    } else {
        submenuOpen_ = false;
    }
}

int Form::onCommand(int id) {
    if (id == ToolkitCommand::MenuItemChosen) {
        MenuPanel& panel = submenuOpen_ ? submenu_ : menu_;
        int i = panel.selectedIndex();
        Widget* chosen = panel.get(i);
        if (chosen == nullptr || !chosen->isKindOf(WidgetType::Button)) {
            return 0;
        }
        auto* item = static_cast<Button*>(chosen);
        if (!item->getHasArrow()) {
            showMenu(false, 0, 0);
        }
        int c = item->getCommand();
        if (c == ToolkitCommand::MenuItemChosen) {
            return 0;
        }
        lastMenuIndex_ = i;
        return onCommand(c);
    }
    if (id == ToolkitCommand::CloseMenu) {
        showMenu(false, 0, 0);
    } else if (id == ToolkitCommand::GoBack) {
        goBack();
    } else if (commandListener_ != nullptr && commandListener_ != &ownListener_) {
        commandListener_->onCommand(id);
    }
    return 0;
}

void Form::setSoftKey(int command, const String& label, SoftKeyKind kind) {
    int which = IsLeftSoftKey(kind) ? FormSoftKeys::Left : FormSoftKeys::Right;
    softKeyBar_.setSoftKey(which, command, SoftKey{label, kind, nullptr});
}

void Form::setSoftKeyText(int command, int langId, SoftKeyKind kind) {
    setSoftKey(command, GetLangString(langId), kind);
}

void Form::invalidate() {
    RepaintIfCurrent(this);
}

bool Form::backPressed() {
    if (submenuOpen_) {
        showSubmenu(false);
    } else if (menuOpen_) {
        showMenu(false, 0, 0);
    } else if (backTarget_ != nullptr) {
        goBack();
    } else {
        return false;
    }
    RepaintIfCurrent(this);
    return true;
}

void Form::goBack() {
    if (backTarget_ != nullptr && formManager_ != nullptr) {
        formManager_->setNext(backTarget_);
    }
}

void Form::setTitle(const String& text, Image* icon) {
    title_.setText(text);
    title_.setLeftIcon(icon);
}

void Form::setNotice(const String& text) {
    notice_.setText(text);
}

void Form::setStatusColored(const String& text, int colour) {
    status_.setBarColor(colour);
    const int before = statusHeight();
    status_.setText(text);
    countMessage();
    if (statusHeight() != before) {
        layOut();
    }
}

void Form::refuseField(EditField& field, const String& why) {
    field.setNote(why);
    field.setNoteColor(EditField::NoteErrorColor);
    countMessage();
}

bool Form::refuseIfEmpty(EditField& field, int whyLang) {
    if (!field.getText().isEmpty()) {
        return false;
    }
    refuseField(field, GetLangString(whyLang));
    return true;
}

void Form::applyFonts() {
    const GuiSettings& settings = TheGuiSettings();
    font_ = Font(settings.defaultFont);
    Font bold(0, Font::StyleBold, settings.defaultFont);
    title_.setFont(bold);
    notice_.setFont(bold);
    menu_.setFont(Font(settings.menuFont));
    submenu_.setFont(Font(settings.menuFont));
    header_->setFont(Font(settings.defaultFont));
    content_->setFont(Font(settings.defaultFont));
    layOut();
}

void Form::setContentVAlign(int align) {
    content_->setVerticalAlign(align);
}

void Form::setContentPaddings(int left, int right, int top, int bottom) {
    content_->setPaddings(left, right, top, bottom);
}

void Form::insertContent(int index, Widget* widget) {
    if (widget->getHost() != content_.get()) {
        widget->setHost(content_.get());
    }
    content_->insert(index, widget);
}

int Form::addContent(Widget* widget) {
    if (widget->getHost() != content_.get()) {
        widget->setHost(content_.get());
    }
    return content_->add(widget);
}

void Form::removeContent(int index) {
    content_->remove(index);
}

void Form::clearContent() {
    content_->clear();
}

Widget* Form::getContent(int index) const {
    return content_->get(index);
}

int Form::contentCount() const {
    return content_->count();
}

void Form::selectContent(int index) {
    content_->select(index, false);
    syncFocus();
}

void Form::updateContentScroll() {
    content_->updateScroll();
}

void Form::setHeaderVisible(bool visible) {
    if (visible != headerVisible_) {
        headerVisible_ = visible;
        layOut();
    }
}

void Form::show(Screen* previous) {
    backTarget_ = previous;
    layOut();
    // Letters typed at once go to a field, not nowhere.
    if (focusOnShow_ && content_->selectedIndex() < 0) {
        for (int i = 0; i < contentCount(); ++i) {
            if (editAt(i) != nullptr) {
                content_->select(i, false);
                break;
            }
        }
    }
    if (formManager_ != nullptr) {
        formManager_->setNext(this);
    }
}

void Form::activate() {
    if (formManager_ != nullptr) {
        formManager_->setNext(this);
    }
}

void Form::setContentPaging(bool on) {
    content_->setPaging(on);
}

void Form::setContentWrap(bool down, bool up) {
    content_->setWrap(down, up);
}

void Form::setFont(const Font& font) {
    font_ = font;
    layOut();
}

void Form::passColourOn(ColourSetter setter, int colour) {
    (content_.get()->*setter)(colour);
}

void Form::swapHeader(std::unique_ptr<TabStrip>& strip) {
    if (strip == nullptr) {
        return;
    }
    header_.swap(strip);
    header_->setFont(font_);
    header_->setSize(ScreenWidth(), header_->stripHeight());
    layOut();
}

void Form::onChildResized(Widget* child, int delta) {
    if (header_ != nullptr && child == header_.get()) {
        layOut();
    }
}

int Form::selectedIndex() {
    return content_->selectedIndex();
}

bool Form::showChild(Widget* child, bool notify) {
    return content_->showChild(child, notify);
}
