/*
 * Defines the shared values with their start-up defaults and converts platform names to type codes
 * and back. A type of 0 reads back as "PocketPC", so the round trip is not exact.
 */
#include "gui/GuiValues.h"

MainWindow* TheMainWindow = nullptr;
SoftKeys* MenuBar = nullptr;
String AppFolder;
String AppDeviceId;
FormManager* TheFormManager = nullptr;
ThreadId UiThreadId = 0;
int PlatformType = 0;

int PlatformTypeOf(const String& name) {
    if (name == String("PocketPC")) {
        return PlatformPocketPC;
    }
    if (name == String("SmartPhone")) {
        return PlatformSmartPhone;
    }
    return 0;
}

String PlatformTypeText() {
    return String(PlatformType == PlatformSmartPhone ? "SmartPhone" : "PocketPC");
}
