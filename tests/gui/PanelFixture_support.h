#pragma once

#include <string>
#include <vector>

#include "WidgetFixture_support.h"
#include "gui/ListPanel.h"
#include "gui/Widget.h"

// A host that also counts the selection changes its panels report.
class PanelHost : public FakeHost {
  public:
    void onSelectionChanged(WidgetHost* panel) override { ++selectionChanges; }
    int selectionChanges = 0;
};

// A row of a fixed height that writes down the keys and pen events it gets.
class Block : public Widget {
  public:
    explicit Block(int height) : height(height) {}
    void paint(Canvas& canvas, bool focused) override {}
    int getHeight() override { return height; }
    void setSize(int w, int h) override { width_ = w; }
    void keyPressed(int key) override { events.push_back("key " + std::to_string(key)); }
    void penDown(int x, int y) override { pen("down", x, y); }
    void penMove(int x, int y) override { pen("move", x, y); }
    void penUp(int x, int y) override { pen("up", x, y); }

    int height;
    std::vector<std::string> events;

  private:
    void pen(const char* what, int x, int y) {
        events.push_back(std::string(what) + " " + std::to_string(x) + "," + std::to_string(y));
    }
};

// A panel whose view is viewHeight high (paddings of 2 around it) holding
// blocks of the given heights, owned by the panel.
void FillPanel(ListPanel& panel, PanelHost& host, int viewHeight, const std::vector<int>& heights,
               int horizontal = 0);
