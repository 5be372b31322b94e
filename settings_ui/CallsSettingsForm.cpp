#include "settings_ui/CallsSettingsForm.h"

#include "data/Settings.h"
#include "gui/Button.h"
#include "gui/CheckItem.h"
#include "gui/ChoiceList.h"
#include "gui/FormManager.h"
#include "gui/LangTable.h"
#include "gui/Slider.h"
#include "screens/ConnectivityTestForm.h"
#include "settings_ui/PageChoices.h"
#include "settings_ui/SettingsOwner.h"

namespace {

constexpr int TitleText = 454;

// The codec's item value: the codec, and for Speex "@" and the narrowband
// quality, whose published bit rates the shown texts give.
struct CodecChoice {
    const char* value;
    const char* label;
};
constexpr CodecChoice Codecs[] = {
    {"speex@0", "Speex (2.15 kbps)"}, {"speex@1", "Speex (3.95 kbps)"},
    {"speex@2", "Speex (5.95 kbps)"}, {"speex@4", "Speex (8 kbps)"},
    {"speex@5", "Speex (11 kbps)"},   {"PCMU", "PCMU"},
};

String StoredCodecValue() {
    if (settings.codec.isEmpty()) {
        return "speex@4";
    }
    if (settings.codec == "speex") {
        return settings.codec + "@" + settings.speexMode;
    }
    return settings.codec;
}

}  // namespace

CallsSettingsForm::CallsSettingsForm(FormManager* formManager, SettingsOwner* owner)
    : SettingsPage(formManager, owner, TitleText) {
    codec_ = addChoice(GetLangString(455));
    for (const CodecChoice& codec : Codecs) {
        AddChoice(*codec_, codec.value, codec.label);
    }
    codec_->select(StoredCodecValue());
    ringVolume_ = addSlider(GetLangString(94), settings.volumeIncomeCallRing);
    remoteLog_ = keep(std::make_unique<CheckItem>());
    remoteLog_->init(this, GetLangString(456), settings.syslogDebugNew2);
    testButton_ = keep(std::make_unique<Button>());
    testButton_->init(this, ConnectivityTestCommand, "Connectivity test", false, 0, false, nullptr);
    for (int event : {WidgetEvent::Click, WidgetEvent::Fire, WidgetEvent::AltSelect}) {
        testButton_->setCommand(event, ConnectivityTestCommand);
    }
    selectContent(0);
}

// The test goes before the rows: its worker may still be running.
CallsSettingsForm::~CallsSettingsForm() {
    connectivityTest_.reset();
}

int CallsSettingsForm::onCommand(int id) {
    if (id == ConnectivityTestCommand) {
        openConnectivityTest();
        return 1;
    }
    return SettingsPage::onCommand(id);
}

void CallsSettingsForm::openConnectivityTest() {
    connectivityTest_.reset();
    SettingsOwner::RelayProbe probe = owner() != nullptr ? owner()->relayProbe() : nullptr;
    if (!probe) {
        probe = [](const std::atomic<bool>&) {};
    }
    connectivityTest_ = std::make_unique<ConnectivityTestForm>(
        getFormManager(), DefaultConnectivitySteps(std::move(probe)));
    connectivityTest_->show(this);
}

bool CallsSettingsForm::inRevealCorner(int x, int y, int width, int height) {
    return 4 * width / 5 < x && x <= width && 4 * height / 5 <= y && y <= height;
}

void CallsSettingsForm::reveal() {
    if (revealed_) {
        return;
    }
    revealed_ = true;
    addContent(remoteLog_);
    addContent(testButton_);
}

void CallsSettingsForm::keyPressed(int key) {
    if (key == RevealKey) {
        reveal();
    }
    SettingsPage::keyPressed(key);
}

void CallsSettingsForm::penDown(int x, int y) {
    if (inRevealCorner(x, y, ScreenWidth(), ScreenHeight())) {
        reveal();
    }
    SettingsPage::penDown(x, y);
}

void CallsSettingsForm::store() {
    const String value = StoredChoice(*codec_, StoredCodecValue());
    const int at = value.indexOf("@");
    settings.codec = at < 0 ? value : value.substring(0, at);
    if (settings.codec == "speex" && at >= 0) {
        settings.speexMode = SettingsNumber(value.substring(at + 1));
    }
    settings.syslogDebugNew2 = remoteLog_->isChecked();
    settings.volumeIncomeCallRing = ringVolume_->getValue();
}
