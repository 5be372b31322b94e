#include "PanelFixture_support.h"

void FillPanel(ListPanel& panel, PanelHost& host, int viewHeight, const std::vector<int>& heights,
               int horizontal) {
    panel.init(&host, 200, viewHeight + 4, horizontal);
    panel.setOwnsChildren(true);
    for (int h : heights) {
        auto* block = new Block(h);
        block->attach(&panel);
        panel.add(block);
    }
}
