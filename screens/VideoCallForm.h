#pragma once

#include <cstdint>

#include "foundation/Timer.h"
#include "gui/Form.h"
#include "gui/PictureWidget.h"
#include "gui/TextBox.h"

class VornixManager;

// Where a renderer would draw the remote picture and the own preview of a
// video call: written only by the video-call form, on the GUI thread.
struct VideoLayout {
    int zoom = 2;            // 1 or 2, applied to the remote size
    int remoteWidth = 176;   // below 1 stands for 176
    int remoteHeight = 144;  // below 1 stands for 144
    int previewWidth = 88;   // below 1 stands for 88
    int previewHeight = 72;  // below 1 stands for 72
    int remoteX = 0;
    int remoteY = 0;
    int previewX = 228;
    int previewY = 164;
    int previewShown = 1;  // 0: the preview fits neither beside nor above

    // Places both pictures for a client area of width x height: side by
    // side when they fit, else the preview above the remote picture, else
    // the remote picture alone, centred.
    void place(int width, int height);
};

extern VideoLayout videoLayout;

// The screen of a video call: a picture, the state line and a text the owner
// sets, hang-up on the right soft key; Fire switches the zoom of the remote
// picture, the volume keys the call volume. It keeps videoLayout up to date
// with the window. GUI thread only.
class VideoCallForm : public Form {
  public:
    static constexpr int ToggleZoom = 254;
    static constexpr int ToggleLoudspeaker = 255;
    static constexpr int LayoutTimer = 962;

    // Only the hang-up command is sent; the engine is reached through its
    // process-wide setters, so engine, back and third are not kept.
    VideoCallForm(FormManager* formManager, VornixManager* engine, const String& title,
                  CommandListener* target, int backCommand, int hangUpCommand, int thirdCommand);
    ~VideoCallForm() override;

    void setStatusText(const String& text);
    String statusText() const { return status_.getText(); }
    String stateText() const { return stateLine_.getText(); }
    // The call's state, one of CallForm's: the state line says "Calling..."
    // while it is placed, nothing once answered, its duration once
    // established; once it ended it says so, the right soft key leaves the
    // screen, and the screen takes no later state (a new call has a screen
    // of its own).
    void setState(int state);
    void layout();

    void keyPressed(int key) override;
    int onCommand(int id) override;
    void onTimer(int baseId, std::int64_t instance) override;
    void onSizeChanged(int width, int height) override;

  private:
    int hangUpCommand_;
    int state_;
    std::int64_t startMs_ = 0;  // when the call was established
    PictureWidget picture_;
    TextBox stateLine_;
    TextBox status_;
    Timer layoutTimer_;
};
