#include "gui/StartupController.h"

#include <algorithm>
#include <utility>

#include "gui/Font.h"
#include "gui/FormManager.h"
#include "gui/ImageTable.h"
#include "gui/LangTable.h"

StartupController* TheStartupController = nullptr;

StartupController::StartupController(FormManager* forms, Continuation next)
    : forms_(forms), next_(std::move(next)) {
    TheStartupController = this;
    forms_->setNext(&splash_);
    initTimer_.start(this, InitTimerId, InitDelayMs, 0);
}

StartupController::~StartupController() {
    if (TheStartupController == this) {
        TheStartupController = nullptr;
    }
}

void StartupController::onTimer(int baseId, std::int64_t instance) {
    if (baseId == InitTimerId) {
        init();
    }
}

void StartupController::init() {
    int small = Font(Font::SizeSmall).height();
    SetStatusIconSizes(std::max(16, small), 2 * small);
    LoadImages();
    LoadLanguage(DefaultLanguage);
    initialised_ = true;
    if (next_) {
        next_();
    }
}
