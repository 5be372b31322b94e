#pragma once

#include <memory>

#include "settings_ui/SettingsPage.h"

// How chats look and how messages are typed and sent. The chat view and its
// input line read the values when they next draw or open; nothing is applied
// at once.
class ChatSettingsForm : public SettingsPage {
  public:
    ChatSettingsForm(FormManager* formManager, SettingsOwner* owner);

  protected:
    void store() override;
    // The toolkit draws from its own copy of these values.
    void applyNow() override;

  private:
    CheckItem* wordWrap_ = nullptr;
    CheckItem* smiles_ = nullptr;
    CheckItem* typingNotices_ = nullptr;
    CheckItem* pageScroll_ = nullptr;
    CheckItem* hideEditBox_ = nullptr;
    ChoiceList* editLines_ = nullptr;
    CheckItem* sendByFire_ = nullptr;
    CheckItem* sendByEnter_ = nullptr;
    CheckItem* alignRight_ = nullptr;
    CheckItem* messageTime_ = nullptr;
    ChoiceList* collapseSize_ = nullptr;
    ChoiceList* autoCollapse_ = nullptr;
    CheckItem* popups_ = nullptr;
    CheckItem* sendButton_ = nullptr;  // owned; a row only on a touch screen
};
