#include "settings_ui/DialPlanForm.h"

#include "data/SettingsKeys.h"
#include "gui/FormManager.h"
#include "gui/LangTable.h"
#include "gui/NativeEdit.h"
#include "gui/SelectForm.h"
#include "settings_ui/RecordFieldNote.h"

namespace {

constexpr int Red = 0xFF0000;

constexpr int CancelText = 4;
constexpr int OkText = 6;
constexpr int EnabledText = 395;
constexpr int TitleText = 398;
constexpr int NumberText = 399;
constexpr int PatternText = 400;
constexpr int ProviderText = 401;
constexpr int ExtraNumberText = 402;
constexpr int ExtraTextText = 403;
constexpr int BadNumberText = 404;
constexpr int NoProviderText = 405;
constexpr int OptionText = 546;

}  // namespace

DialPlanForm::DialPlanForm(FormManager* formManager, const DialPlan& plan,
                           CommandListener* listener, int okCommand, int providersCommand)
    : Form(formManager),
      listener_(listener),
      okCommand_(okCommand),
      providersCommand_(providersCommand),
      plan_(plan) {
    setTitle(GetLangString(TitleText), nullptr);
    setSoftKeyText(ToolkitCommand::GoBack, CancelText, SoftKeyKind::Cancel);
    setSoftKeyText(OkCommand, OkText, SoftKeyKind::Command);

    number_.init(this, GetLangString(NumberText), String() + plan_.number, InputMode::Digits, 1);
    pattern_.init(this, GetLangString(PatternText), plan_.pattern, InputMode::Any, 1);
    pattern_.setCommand(WidgetEvent::ValueChanged, PatternChanged);
    provider_.init(this, GetLangString(ProviderText));
    provider_.setText(plan_.provider);
    provider_.setCommand(WidgetEvent::Click, ProviderActivated);
    enabled_.init(this, GetLangString(EnabledText), plan_.enabled);
    extraNumber_.init(this, GetLangString(ExtraNumberText), String() + plan_.extraNumber,
                      InputMode::Digits, 1);
    extraText_.init(this, GetLangString(ExtraTextText), plan_.extraText, InputMode::Any, 1);
    option_.init(this, GetLangString(OptionText), plan_.optionFlag);
    for (Widget* widget : {static_cast<Widget*>(&number_), static_cast<Widget*>(&pattern_),
                           static_cast<Widget*>(&provider_), static_cast<Widget*>(&enabled_),
                           static_cast<Widget*>(&extraNumber_), static_cast<Widget*>(&extraText_),
                           static_cast<Widget*>(&option_)}) {
        addContent(widget);
    }
    selectContent(0);
}

DialPlanForm::~DialPlanForm() {
    // The widgets are members: out of the content before the panel goes.
    clearContent();
}

int DialPlanForm::onCommand(int id) {
    switch (id) {
        case PatternChanged:
            provider_.setText(String());
            return 0;
        case ProviderActivated:
            if (listener_ != nullptr) {
                listener_->onCommand(providersCommand_);
            }
            return 0;
        case ProviderPicked:
            if (picker_ != nullptr) {
                provider_.setText(picker_->selectedLabel());
            }
            getFormManager()->setNext(this);
            return 0;
        case OkCommand:
            confirm();
            return 0;
        default:
            return Form::onCommand(id);
    }
}

void DialPlanForm::showProviderList(const std::vector<String>& names) {
    auto picker = std::make_unique<SelectForm>(getFormManager(), &pickerListener_, ProviderPicked);
    picker->setTitle(GetLangString(ProviderText), nullptr);
    String current = provider_.text();
    for (const String& name : names) {
        picker->addItem(SelectItem(name));
        if (name == current) {
            picker->selectContent(picker->contentCount() - 1);
        }
    }
    picker_ = std::move(picker);
    picker_->show(this);
}

void DialPlanForm::confirm() {
    int32_t n = LeadingInteger(number_.getText());
    bool refused = false;
    if (n < 1 || n > 999) {
        refused = NoteInRed(number_, BadNumberText);
    } else if (provider_.text().isEmpty()) {
        provider_.setNote(GetLangString(NoProviderText));
        provider_.setNoteColor(Red);
        refused = true;
    } else {
        refused = RefuseRecordBreak({&pattern_, &extraText_});
    }
    // A note already there answers a second OK too.
    if (refused) {
        countMessage();
        return;
    }
    plan_.number = n;
    plan_.pattern = pattern_.getText();
    plan_.provider = provider_.text();
    plan_.enabled = enabled_.isChecked();
    plan_.extraNumber = LeadingInteger(extraNumber_.getText());
    plan_.extraText = extraText_.getText();
    plan_.optionFlag = option_.isChecked();
    if (listener_ != nullptr) {
        listener_->onCommand(okCommand_);
    }
}
