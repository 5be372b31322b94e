#include "app/IntentCheck.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/MainForm.h"
#include "gui/Form.h"
#include "gui/FormManager.h"
#include "gui/FormSoftKeys.h"
#include "gui/GuiValues.h"
#include "gui/InputDialog.h"
#include "gui/ListPanel.h"
#include "gui/MainWindow.h"
#include "screens/ContactConfirmForm.h"
#include "screens/ContactInfoForm.h"
#include "screens/GroupChoiceForm.h"
#include "screens/RosterListPanel.h"

namespace {

// The command of the rename dialog's OK key: the one input dialog of the
// main form that acts on a contact.
constexpr int kRenameOk = 51067;

bool SendsCommand(Form& screen, int command) {
    FormSoftKeys& keys = screen.getFormSoftKeys();
    return keys.getCommand(FormSoftKeys::Left) == command ||
           keys.getCommand(FormSoftKeys::Right) == command;
}

}  // namespace

std::string IntentCheck::afterRound(bool input) {
    MainForm* form = form_();
    std::string fault;
    if (form != nullptr) {
        fault = actedOnChosen(*form);
        const bool menuOpen = forms_.current() == form && form->isMenuOpen();
        if (menuOpen && !menuWasOpen_) {
            chosen_ = ChosenContact(*form);
        }
        menuWasOpen_ = menuOpen;
    }
    screen_ = forms_.current();
    if (fault.empty() && input) {
        fault = ListPastItsEnd(forms_);
    }
    if (fault.empty() && input && TheMainWindow != nullptr) {
        fault = TheMainWindow->backFault();
    }
    return fault;
}

std::string IntentCheck::actedOnChosen(MainForm& form) {
    Screen* now = forms_.current();
    // Only a screen that the menu's command opened in this round.
    if (!menuWasOpen_ || screen_ != &form || now == &form || now == nullptr) {
        return std::string();
    }
    const char* what = nullptr;
    String subject;
    if (ContactInfoForm* card = form.contactInfoForm(); card != nullptr && now == card) {
        what = "the card shows ";
        subject = card->jid();
    } else if (now == form.removalForm()) {
        what = "the removal asks about ";
        subject = form.removalCandidate();
    } else if (now == form.groupChoiceForm()) {
        what = "the move to a group acts on ";
        subject = form.groupMoveCandidate();
    } else if (InputDialog* dialog = form.inputDialog();
               dialog != nullptr && now == dialog && SendsCommand(*dialog, kRenameOk)) {
        what = "the new name goes to ";
        subject = form.renameCandidate();
    } else {
        return std::string();
    }
    if (subject == chosen_) {
        return std::string();
    }
    return what + subject.toUtf8Bytes() + ", not " + chosen_.toUtf8Bytes() + " chosen";
}

std::string IntentCheck::ListPastItsEnd(FormManager& forms) {
    auto* screen = dynamic_cast<Form*>(forms.current());
    ListPanel* list = screen != nullptr ? screen->getContentPanel() : nullptr;
    if (list == nullptr) {
        return std::string();
    }
    const int offset = list->getScrollOffset();
    const int furthest = list->furthestScrollOffset();
    if (offset >= 0 && offset <= furthest) {
        return std::string();
    }
    return "the list of \"" + screen->caption().toUtf8Bytes() + "\" is scrolled to " +
           std::to_string(offset) + ", past its end at " + std::to_string(furthest);
}

String IntentCheck::ChosenContact(MainForm& form) {
    if (const RosterItemInfo* chat = form.currentChatContact()) {
        return chat->jid;
    }
    auto* list = dynamic_cast<RosterListPanel*>(form.getContentPanel());
    const RosterItemInfo* row = list != nullptr ? list->selectedContact() : nullptr;
    return row != nullptr ? row->jid : String();
}

void IntentCheck::InstallFromEnvironment(FormManager& forms, std::function<MainForm*()> form) {
    const char* on = std::getenv("ZEL_INTENT_CHECK");
    if (on == nullptr || std::string(on) != "1" || TheMainWindow == nullptr) {
        return;
    }
    auto check = std::make_shared<IntentCheck>(forms, std::move(form));
    TheMainWindow->setRoundWatch([check](bool input) {
        const std::string fault = check->afterRound(input);
        if (!fault.empty()) {
            std::fprintf(stderr, "intent: %s\n", fault.c_str());
            std::fflush(stderr);
            std::abort();
        }
    });
}
