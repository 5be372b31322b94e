#pragma once

#include <atomic>

#include "data/FileTask.h"
#include "foundation/Timer.h"
#include "gui/Label.h"

// The entry of a chat view that stands for one file transfer: direction,
// file name, size, description and status with the bytes moved so far,
// beside a file icon. The task calls it on any thread; it only notes the
// change there and redraws from its 500 ms timer on the GUI thread, so a
// transfer of many chunks costs one layout per tick. It leaves its task and
// stops its timer when destroyed, so no transfer thread calls it late.
class FileTaskLabel : public Label, public FileTaskListener, public TimerTarget {
  public:
    static constexpr int TimerId = 389;
    static constexpr int Tick = 500;  // ms

    FileTaskLabel() = default;
    ~FileTaskLabel() override;
    FileTaskLabel(const FileTaskLabel&) = delete;
    FileTaskLabel& operator=(const FileTaskLabel&) = delete;

    // UI thread. The task must outlive the label or the label's own end.
    void init(WidgetHost* host, FileTask* task);
    FileTask* task() const { return task_; }
    bool isKindOf(int typeId) const override {
        return typeId == WidgetType::FileTaskLabel || Label::isKindOf(typeId);
    }

    // FileTaskListener: any thread.
    void Changed() override { dirty_ = true; }
    void Closed() override {
        dirty_ = true;
        closed_ = true;
    }
    // TimerTarget: UI thread.
    void onTimer(int baseId, std::int64_t instance) override;

    // The text for the task's current values.
    static String buildText(FileTask& task);
    // The words for the task's state alone ("Timed out").
    static String statusText(FileTask& task);
    bool isTicking() const { return timer_.isRunning(); }

  private:
    void refresh(bool relayout);

    FileTask* task_ = nullptr;  // not owned; set by init on the UI thread
    Timer timer_;               // UI thread
    std::atomic<bool> dirty_{false};
    std::atomic<bool> closed_{false};
};
