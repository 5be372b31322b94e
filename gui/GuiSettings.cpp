#include "gui/GuiSettings.h"

GuiSettings& TheGuiSettings() {
    static GuiSettings settings;
    return settings;
}
