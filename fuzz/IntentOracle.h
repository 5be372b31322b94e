#pragma once

// Checks of what a key did, beyond a crash or a hang, for the main form's
// fuzz target: a command acts on the item chosen when its menu opened, a
// soft key shown does something, and a list never stands scrolled past its
// end. Each check aborts with what it saw on standard error.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/IntentCheck.h"
#include "app/MainForm.h"
#include "gui/FormManager.h"
#include "gui/FormSoftKeys.h"
#include "platform/gui/GuiEvent.h"
#include "platform/gui/HeadlessWindow.h"
#include "screens/ContactInfoForm.h"

class IntentOracle {
  public:
    IntentOracle(MainForm& form, FormManager& forms, HeadlessWindow& window)
        : form_(form), forms_(forms), window_(window) {}

    // The soft-key check compares the pictures before and after a soft key,
    // and a paint costs more than the rest of a key: ZEL_FUZZ_SOFT_KEYS=0
    // leaves it out. paint brings the window's picture up to date; the check
    // calls it only where it reads the picture: before a soft key with a
    // label, and after it when nothing cheaper to read has changed.
    void checkSoftKeys(bool on, std::function<void()> paint) {
        softKeys_ = on;
        paint_ = std::move(paint);
    }

    // Before a key: what the screen shows, and what a soft key says.
    void before(int key) {
        menuWasOpen_ = form_.isMenuOpen();
        screen_ = forms_.current();
        label_ = softKeyLabel(key);
        // The rest is read only by the soft-key check, after a soft key with a label.
        if (softKeys_ && !label_.empty()) {
            // What the check reads comes after the paint, as the paint may
            // lay out what it reads.
            paint_();
            label_ = softKeyLabel(key);
            keepPicture();
            command_ = softKeyCommand(key);
            labels_ = softKeyLabels();
            messages_ = messagesShown();
        }
    }

    // After the key: the checks, on the stanzas the form wrote since before.
    void after(int key, const std::vector<String>& sent) {
        if (!menuWasOpen_ && form_.isMenuOpen()) {
            chosen_ = chosenNow();
        }
        checkActedOnChosen(sent);
        checkSoftKeyDidSomething(key, !sent.empty());
        checkListWithinEnds();
    }

  private:
    // The address of the contact or room the screen has selected, read from
    // its widgets: the open chat's, else the selected row's.
    std::string chosenNow() { return IntentCheck::ChosenContact(form_).toUtf8Bytes(); }

    // The contact removed from the roster, or the card opened from the
    // main form's menu, is the one chosen when that menu opened.
    void checkActedOnChosen(const std::vector<String>& sent) {
        for (const String& each : sent) {
            const std::string stanza = each.toUtf8Bytes();
            if (stanza.find("jabber:iq:roster") == std::string::npos ||
                stanza.find("subscription='remove'") == std::string::npos) {
                continue;
            }
            const std::string jid = itemJid(stanza);
            if (jid != chosen_) {
                fail("the removal acts on " + jid + ", not on " + chosen_ + " chosen");
            }
        }
        ContactInfoForm* card = form_.contactInfoForm();
        if (menuWasOpen_ && screen_ == &form_ && card != nullptr && forms_.current() == card &&
            card->jid().toUtf8Bytes() != chosen_) {
            fail("the card shows " + card->jid().toUtf8Bytes() + ", not " + chosen_ + " chosen");
        }
    }

    // A soft key with a label changes the screen, the picture, the soft
    // keys' labels (drawn in a bar of their own) or what is sent, or shows a
    // message, if only the one it showed before.
    void checkSoftKeyDidSomething(int key, bool sentSome) {
        if (!softKeys_ || label_.empty() || screen_ != forms_.current() || sentSome ||
            messagesShown() != messages_ || softKeyLabels() != labels_) {
            return;
        }
        paint_();
        if (!pictureKept() || messagesShown() != messages_ || softKeyLabels() != labels_) {
            return;
        }
        fail("the soft key \"" + label_ + "\" (command " + std::to_string(command_) +
             ") changes nothing");
    }

    // The list of the screen shows rows down to its bottom when it has more
    // than fill it.
    void checkListWithinEnds() {
        const std::string fault = IntentCheck::ListPastItsEnd(forms_);
        if (!fault.empty()) {
            fail(fault);
        }
    }

    std::string softKeyLabel(int key) {
        auto* screen = dynamic_cast<Form*>(forms_.current());
        if (screen == nullptr || (key != GuiKey::SoftLeft && key != GuiKey::SoftRight)) {
            return std::string();
        }
        const int which = key == GuiKey::SoftLeft ? FormSoftKeys::Left : FormSoftKeys::Right;
        return screen->getFormSoftKeys().getSoftKey(which).text.trim().toUtf8Bytes();
    }

    std::string softKeyLabels() {
        auto* screen = dynamic_cast<Form*>(forms_.current());
        if (screen == nullptr) {
            return std::string();
        }
        FormSoftKeys& keys = screen->getFormSoftKeys();
        return keys.getSoftKey(FormSoftKeys::Left).text.toUtf8Bytes() + "|" +
               keys.getSoftKey(FormSoftKeys::Right).text.toUtf8Bytes();
    }

    int softKeyCommand(int key) {
        auto* screen = dynamic_cast<Form*>(forms_.current());
        if (screen == nullptr || (key != GuiKey::SoftLeft && key != GuiKey::SoftRight)) {
            return 0;
        }
        return screen->getFormSoftKeys().getCommand(key == GuiKey::SoftLeft ? FormSoftKeys::Left
                                                                            : FormSoftKeys::Right);
    }

    uint64_t messagesShown() {
        auto* screen = dynamic_cast<Form*>(forms_.current());
        return screen != nullptr ? screen->messagesShown() : 0;
    }

    // The picture before the soft key, copied whole and compared byte for
    // byte by the C library, which is not built for coverage (a loop over
    // the pixels here reported two comparisons a pixel to the fuzzer): a
    // copy costs a fraction of a hash of the same bytes. One copy serves the
    // oracles of the whole process, one after another, so that an input does
    // not allocate a picture's memory afresh.
    static std::vector<uint32_t>& keptPicture() {
        static std::vector<uint32_t> pixels;
        return pixels;
    }

    void keepPicture() {
        const PaintBuffer& buffer = window_.buffer();
        keptPicture().assign(buffer.data(),
                             buffer.data() + static_cast<size_t>(buffer.width()) * buffer.height());
    }

    // Whether the window shows the picture kept before the key.
    bool pictureKept() {
        const PaintBuffer& buffer = window_.buffer();
        const std::vector<uint32_t>& kept = keptPicture();
        return kept.size() == static_cast<size_t>(buffer.width()) * buffer.height() &&
               std::memcmp(kept.data(), buffer.data(), kept.size() * sizeof(uint32_t)) == 0;
    }

    static std::string itemJid(const std::string& stanza) {
        const size_t item = stanza.find("<item ");
        const size_t at = item == std::string::npos ? item : stanza.find("jid='", item);
        if (at == std::string::npos) {
            return std::string();
        }
        return stanza.substr(at + 5, stanza.find('\'', at + 5) - at - 5);
    }

    [[noreturn]] static void fail(const std::string& what) {
        std::fprintf(stderr, "intent: %s\n", what.c_str());
        std::abort();
    }

    MainForm& form_;
    FormManager& forms_;
    HeadlessWindow& window_;
    bool softKeys_ = false;
    std::function<void()> paint_;
    bool menuWasOpen_ = false;
    Screen* screen_ = nullptr;
    std::string label_;
    int command_ = 0;
    std::string labels_;
    uint64_t messages_ = 0;
    std::string chosen_;
};
