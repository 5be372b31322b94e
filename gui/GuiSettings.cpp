/*
 * Holds the one settings object and wraps the application's contact services. The wrappers test
 * for a null contact and an unset service first, since calling an empty std::function throws.
 */
#include "gui/GuiSettings.h"

#include "foundation/GuiThread.h"

GuiSettings& TheGuiSettings() {
    AssertGuiThread();
    static GuiSettings settings;
    return settings;
}

Image* ContactIcon(const RosterItemInfo* contact, int variant) {
    const GuiSettings& settings = TheGuiSettings();
    if (contact == nullptr || !settings.contactIcon) {
        return nullptr;
    }
    return settings.contactIcon(contact, variant);
}

String ContactJid(const RosterItemInfo* contact) {
    const GuiSettings& settings = TheGuiSettings();
    if (contact == nullptr || !settings.contactJid) {
        return String();
    }
    return settings.contactJid(contact);
}

String ContactName(const RosterItemInfo* contact) {
    const GuiSettings& settings = TheGuiSettings();
    if (contact != nullptr && settings.contactName) {
        return settings.contactName(contact);
    }
    // ContactJid tests the contact again, so a null one ends as an empty name.
    return ContactJid(contact);
}
