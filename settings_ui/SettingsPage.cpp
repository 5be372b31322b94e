/*
 * Carries out the life of a settings page: the constructor sets the title and soft keys, the add
 * helpers create controls that the page owns and lists as content, and onCommand ends the page
 * through apply and goBack. Derived pages supply store and, where needed, applyNow. The two free
 * functions turn what a control holds back into a settings value.
 */
#include "settings_ui/SettingsPage.h"

#include <limits>

#include "data/SettingsFile.h"
#include "gui/CheckItem.h"
#include "gui/ChoiceList.h"
#include "gui/EditField.h"
#include "gui/LangTable.h"
#include "gui/Slider.h"
#include "settings_ui/SettingsOwner.h"

namespace {

constexpr int OkText = 6;
constexpr int CancelText = 4;

}  // namespace

// Reading stops at the first character that is not a digit, so " -12px" gives -12 and "px" gives
// 0.
int32_t SettingsNumber(const String& text) {
    int i = 0;
    const int n = text.length();
    while (i < n && (text.charAt(i) == u' ' || text.charAt(i) == u'\t')) {
        ++i;
    }
    bool negative = false;
    if (i < n && (text.charAt(i) == u'-' || text.charAt(i) == u'+')) {
        negative = text.charAt(i) == u'-';
        ++i;
    }
    // Counted in 64 bits and held at one past the 32-bit range, so a long
    // run of digits can neither wrap nor overflow.
    constexpr int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t value = 0;
    for (; i < n && text.charAt(i) >= u'0' && text.charAt(i) <= u'9'; ++i) {
        value = std::min(limit, value * 10 + (text.charAt(i) - u'0'));
    }
    // The negated limit is exactly the lowest int32_t, -2147483648, which is why the count may go
    // one past the maximum; the positive side is cut to 2147483647 below.
    if (negative) {
        return static_cast<int32_t>(-value);
    }
    return static_cast<int32_t>(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}

String StoredChoice(const ChoiceList& list, const String& stored) {
    return list.getSelectedIndex() >= 0 ? list.selectedValue() : stored;
}

SettingsPage::SettingsPage(FormManager* formManager, SettingsOwner* owner, int titleLangId)
    : Form(formManager), owner_(owner) {
    setTitle(GetLangString(titleLangId), nullptr);
    setSoftKeyText(OkCommand, OkText, SoftKeyKind::Command);
    setSoftKeyText(CancelCommand, CancelText, SoftKeyKind::Back);
}

// owned_ is destroyed after this body and before the Form base, so the content panel has to let go
// of the widgets while they still exist.
SettingsPage::~SettingsPage() {
    clearContent();
}

int SettingsPage::onCommand(int id) {
    if (id == OkCommand) {
        apply();
        goBack();
        return 0;
    }
    if (id == CancelCommand) {
        goBack();
        return 0;
    }
    return Form::onCommand(id);
}

// SaveSettings must follow store, or the file would miss the new values; applyNow comes last and
// works on settings already updated.
void SettingsPage::apply() {
    store();
    SaveSettings();
    applyNow();
}

SettingsOwner* SettingsPage::mainForm() const {
    return owner_ != nullptr && owner_->hasMainForm() ? owner_ : nullptr;
}

CheckItem* SettingsPage::addCheck(const String& text, bool checked) {
    auto* check = keep(std::make_unique<CheckItem>());
    check->init(this, text, checked);
    addContent(check);
    return check;
}

ChoiceList* SettingsPage::addChoice(const String& caption) {
    auto* list = keep(std::make_unique<ChoiceList>());
    list->init(this, caption);
    addContent(list);
    return list;
}

EditField* SettingsPage::addEdit(const String& caption, const String& text, int inputMode,
                                 int lines) {
    auto* field = keep(std::make_unique<EditField>());
    field->init(this, caption, text, inputMode, lines);
    addContent(field);
    return field;
}

Slider* SettingsPage::addSlider(const String& caption, int value) {
    auto* slider = keep(std::make_unique<Slider>());
    slider->init(this, caption, value);
    addContent(slider);
    return slider;
}
