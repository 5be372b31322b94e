#pragma once

#include "gui/CommandListener.h"
#include "gui/Form.h"

// Hands the commands of a screen a form opened (a file browser's answer)
// back to the form's own handler.
class FormCommandSink : public CommandListener {
  public:
    explicit FormCommandSink(Form& form) : form_(form) {}
    void onCommand(int id) override { form_.onCommand(id); }

  private:
    Form& form_;
};
