#include "gui/AwaitedAnswer.h"

#include "gui/FormManager.h"

void AwaitedAnswer::await(const FormManager* forms) {
    forms_ = forms;
    screen_ = forms != nullptr ? forms->current() : nullptr;
    showing_ = forms != nullptr ? forms->showing() : 0;
}

bool AwaitedAnswer::pending() const {
    return forms_ != nullptr && screen_ != nullptr && forms_->current() == screen_ &&
           forms_->showing() == showing_;
}

bool AwaitedAnswer::take() {
    const bool live = pending();
    drop();
    return live;
}
