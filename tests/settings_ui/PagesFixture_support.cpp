#include "tests/settings_ui/PagesFixture_support.h"

#include <gtest/gtest.h>

#include "data/SettingsFile.h"
#include "data/ToolkitSettings.h"
#include "gui/ChoiceList.h"
#include "gui/EditField.h"
#include "gui/KeyCode.h"
#include "gui/SelectForm.h"

PagesFixture::PagesFixture() {
    SaveSettings();
    menu = std::make_unique<SettingsForm>(screens.ui.gui.forms.get(), true, &owner);
    menu->show(&screens.ui.previous);
    screens.ui.gui.pump();
}

PagesFixture::~PagesFixture() {
    screens.ui.gui.forms->setNext(&screens.ui.previous);
    screens.ui.gui.pump();
    menu.reset();
    // The pages hand their values to the toolkit; the next test starts from
    // the defaults.
    ApplyToolkitSettings(Settings());
}

Form& PagesFixture::open(const char* key) {
    screens.ui.gui.forms->setNext(menu.get());
    screens.ui.gui.pump();
    const int row = menu->indexOfValue(String(key));
    EXPECT_GE(row, 0) << key;
    menu->selectContent(row);
    screens.ui.key(KeyCode::Fire);
    page_ = menu->openPage(String(key));
    EXPECT_NE(page_, nullptr) << key;
    EXPECT_TRUE(pageShown()) << key;
    return *page_;
}

void PagesFixture::toggle(int row) {
    page_->selectContent(row);
    screens.ui.key(KeyCode::Fire);
}

void PagesFixture::choose(int row, const String& label) {
    page_->selectContent(row);
    screens.ui.key(KeyCode::Fire);
    SelectForm* popup = OpenChoicePopup();
    ASSERT_NE(popup, nullptr) << "row " << row;
    const int entry = popup->indexOfLabel(label);
    ASSERT_GE(entry, 0) << "row " << row;
    popup->selectContent(entry);
    screens.ui.key(KeyCode::Fire);
    EXPECT_TRUE(pageShown());
}

void PagesFixture::retype(int row, const std::u16string& text) {
    page_->selectContent(row);
    screens.ui.gui.pump();
    auto* field = static_cast<EditField*>(page_->getContent(row));
    const int length = field->getText().length();
    for (int i = 0; i < length; ++i) {
        screens.ui.type(u"\b");
    }
    if (!text.empty()) {
        screens.ui.type(text);
    }
}

void PagesFixture::slide(int row, int steps) {
    page_->selectContent(row);
    for (int i = 0; i < (steps < 0 ? -steps : steps); ++i) {
        screens.ui.key(steps < 0 ? KeyCode::Left : KeyCode::Right);
    }
}

std::string SettingsFileText() {
    return ReadFile(SharedUserFolder() + "settings.txt");
}

std::string StoredText(const std::string& key) {
    const std::string text = SettingsFileText();
    const std::string start = " " + key + "='";
    const size_t at = text.find(start);
    if (at == std::string::npos) {
        return "<none>";
    }
    const size_t from = at + start.size();
    return text.substr(from, text.find('\'', from) - from);
}
