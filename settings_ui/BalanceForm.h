#pragma once

#include "gui/CommandListener.h"
#include "gui/Form.h"
#include "gui/TextBox.h"

// The user's balance at the calling service and the access code of the
// user's account page there. The left soft key asks the listener to open that
// page; the listener reads the code back with authCookie. The code is a
// credential: this screen is the only holder, and it is never logged or
// saved. UI thread only.
class BalanceForm : public Form {
  public:
    static constexpr int LineCount = 6;

    // balance: as the service wrote it (no number is read from it).
    BalanceForm(FormManager* formManager, CommandListener* listener, int command,
                const String& balance, const String& authCookie);
    ~BalanceForm() override;

    String authCookie() const { return authCookie_; }
    const TextBox& line(int i) const { return lines_[i]; }

  private:
    TextBox lines_[LineCount];
    String authCookie_;
};
