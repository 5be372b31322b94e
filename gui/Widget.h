#pragma once

#include <cstdint>
#include <map>
#include <new>

#include "foundation/GuiThread.h"

class Canvas;
class WidgetHost;

// Numbered widget events; an owner maps the ones it wants to hear to command
// ids with setCommand.
namespace WidgetEvent {
constexpr int Click = 1;
constexpr int SoftLeft = 2;
constexpr int SoftRight = 3;
constexpr int Fire = 4;
constexpr int AltSelect = 5;
constexpr int PenDown = 9;
constexpr int PenMove = 10;
constexpr int PenUp = 11;
constexpr int ValueChanged = 12;
constexpr int InputShown = 15;
constexpr int InputHidden = 16;
constexpr int TitleLeftIcon = 19;
constexpr int TitleRightIcon = 20;
constexpr int LinkActivated = 22;
}  // namespace WidgetEvent

// The type ids that isKindOf answers.
namespace WidgetType {
constexpr int Widget = 1;
constexpr int Label = 2;
constexpr int TextBox = 3;
constexpr int FormTitle = 4;
constexpr int CheckItem = 5;
constexpr int Picture = 6;
constexpr int Button = 7;
constexpr int TitledText = 8;
constexpr int RosterRow = 9;
constexpr int FileTaskLabel = 10;
constexpr int ListPanel = 14;
constexpr int NoticeListPanel = 15;
constexpr int ChatPanel = 16;
constexpr int RosterListPanel = 17;
constexpr int MenuPanel = 18;
constexpr int SoftKeyBar = 21;
constexpr int Slider = 22;
constexpr int ChoiceList = 23;
constexpr int EditField = 25;
constexpr int MultiChoiceList = 26;
constexpr int XDataField = 27;
constexpr int ColumnHeader = 28;
constexpr int RuledList = 29;
constexpr int IdLabel = 30;
constexpr int PictureRow = 31;
constexpr int RichLabel = 32;
constexpr int ImageButton = 34;
}  // namespace WidgetType

// Base of every element a form shows. A widget takes its width from its host,
// computes its own height, paints itself with the canvas origin at its
// top-left corner and turns pen and key input into widget events; each event
// its owner mapped becomes a command id sent to the host's onCommand. The
// host is not owned. UI thread only.
class Widget {
  public:
    Widget() { AssertGuiThread(); }
    virtual ~Widget() = default;
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;
    // Whoever deletes a widget during an event (its own command removing
    // its row, list or form) has it destroyed when the event ends
    // (EventScope), so the code the event still runs finds it whole.
    static void operator delete(Widget* widget, std::destroying_delete_t);

    // Binds the host, clears the press point and takes the host's size
    // without laying out.
    virtual void attach(WidgetHost* host);
    virtual WidgetHost* getHost() const { return host_; }
    // Binds the host and lays out for its size.
    virtual void setHost(WidgetHost* host);
    // Event 0 is never mapped.
    virtual void setCommand(int event, int command);
    // 0 when the event is not mapped.
    virtual int getCommand(int event) const;
    // Sends the mapped command to the host and returns its answer; 0 when
    // the event is not mapped.
    virtual int fireEvent(int event);
    virtual void penDown(int x, int y);
    virtual void penMove(int x, int y);
    virtual void penUp(int x, int y);
    // Hands a pen event of the given type (WidgetEvent::PenDown, PenMove or
    // PenUp) to the matching operation above.
    void pen(int type, int x, int y);
    virtual void keyPressed(int key);
    virtual void keyRepeated(int key) {}
    virtual void paint(Canvas& canvas, bool focused) = 0;
    // The height for the current width.
    virtual int getHeight() = 0;
    // The width (and height) the container offers; the widget lays itself out.
    virtual void setSize(int width, int height) = 0;
    virtual bool isKindOf(int typeId) const { return typeId == WidgetType::Widget; }

    int getWidth() const { return width_; }

  protected:
    // Within 0 <= x < width and 0 <= y < getHeight().
    bool inside(int x, int y);
    bool pressed() const { return pressX_ >= 0 && pressY_ >= 0; }
    void clearPress() { pressX_ = pressY_ = -1; }
    // After a change of content: tells the host how much the height moved
    // from before and asks for a repaint. Nothing without a host.
    void contentChanged(int before);

    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t pressX_ = -1;
    int32_t pressY_ = -1;
    WidgetHost* host_ = nullptr;
    std::map<int32_t, int32_t> commands_;
};
