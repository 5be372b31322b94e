#pragma once

#include <memory>

#include "gui/AwaitedAnswer.h"
#include "gui/CommandListener.h"
#include "settings_ui/SettingsPage.h"

class AvatarRescaler;
class AvatarStore;
struct SettingsPageArgs;

// Contact pictures on or off, their size in the contact list and the notice
// while they load. Turning pictures on or choosing another size first makes
// the missing scaled copies for the new edge on a worker thread behind the
// wait popup, which shows the progress in per cent and can cancel; the
// settings are stored only once the copies are made.
//
//   OK ──(off, or nothing changed)──────────────────────────► apply, back
//    └─(on, new size or newly on)─► popup + worker ─(done)──► apply, back
//                                        ├──(cancel, Back)──► back, nothing stored
//                                        └──(another screen over the popup, done)
//                                                          ─► apply, nothing opens
class AvatarsSettingsForm : public SettingsPage {
  public:
    static constexpr int CancelRescaleCommand = 253;
    static constexpr int CompletionTimer = 931;
    static constexpr int ProgressTimer = 932;

    AvatarsSettingsForm(FormManager* formManager, SettingsOwner* owner, AvatarStore& store);
    // Awaits a worker still running: it writes into the page's rescaler.
    ~AvatarsSettingsForm() override;

    static std::unique_ptr<Form> make(const SettingsPageArgs& args);

    int onCommand(int id) override;
    void onTimer(int baseId, std::int64_t instance) override;

    // The running or finished rescaling; null before OK started one.
    const AvatarRescaler* rescaler() const { return rescaler_.get(); }

  protected:
    void store() override;
    void applyNow() override;

  private:
    // The popup's cancel key comes back here.
    class PopupListener : public CommandListener {
      public:
        explicit PopupListener(AvatarsSettingsForm& page) : page_(page) {}
        void onCommand(int id) override { page_.onCommand(id); }

      private:
        AvatarsSettingsForm& page_;
    };

    void startRescaling();
    void stopWaiting();

    AvatarStore& store_;
    CheckItem* enable_ = nullptr;
    ChoiceList* size_ = nullptr;
    CheckItem* loadInfo_ = nullptr;
    int edge_ = 0;            // of the mode chosen at the last OK
    bool waiting_ = false;    // the popup was shown for this page, its listener
    AwaitedAnswer rescaled_;  // that popup on show
    PopupListener popupListener_{*this};
    Timer progressTimer_;
    Timer completionTimer_;
    std::unique_ptr<AvatarRescaler> rescaler_;  // last: awaited before the rest goes
};
