// The window on its screen: with a prim in the inspector,
// and with the history popover open, every control lies whole inside the
// window and inside each pane that holds it. Inside a scrolled area a
// control may lie below the fold (a person scrolls there), never past its
// sides.

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"

namespace tovel::editor::journeys {
namespace {

bool isControl(const ProbeNode& node) {
    static const QStringList kinds = {"QToolButton", "QPushButton", "QLineEdit", "QComboBox", "QCheckBox",
                                      "QSlider", "ColorWell"};
    for (const QString& kind : kinds) {
        if (node.className.endsWith(kind)) return true;
    }
    return false;
}

// "name (class) at x,y wxh is cut by <ancestor>" for each cut control;
// the screen is the outermost holder (a window wider than the screen shows
// only what the screen holds).
std::vector<std::string> cutControls(const ProbeTree& tree, const QRect& screen) {
    std::vector<std::string> cut;
    const std::vector<ProbeNode>& nodes = tree.nodes();
    for (const ProbeNode& node : nodes) {
        if (!isControl(node) || node.offscreen || node.rect.isEmpty()) continue;
        // Inside a scroll area (and so in everything around it) only the
        // sides count.
        bool scrolled = false;
        std::vector<const ProbeNode*> holders;
        for (int up = node.parent; up >= 0; up = nodes[static_cast<std::size_t>(up)].parent) {
            holders.push_back(&nodes[static_cast<std::size_t>(up)]);
        }
        ProbeNode whole;
        whole.rect = screen;
        whole.object = QStringLiteral("the screen");
        holders.push_back(&whole);
        for (const ProbeNode* around : holders) {
            const ProbeNode& holder = *around;
            if (holder.rect.isEmpty()) continue;
            scrolled = scrolled || holder.object == "qt_scrollarea_viewport";
            const bool inside = scrolled ? holder.rect.left() <= node.rect.left() && node.rect.right() <= holder.rect.right()
                                         : holder.rect.contains(node.rect);
            if (inside) continue;
            const QRect& r = node.rect;
            cut.push_back("\"" + node.name.toStdString() + "\" (" + node.className.toStdString() + ") at " +
                          std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
                          "x" + std::to_string(r.height()) + " is cut by " +
                          (holder.object.isEmpty() ? holder.className : holder.object).toStdString());
            break;
        }
    }
    return cut;
}

std::string lines(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) joined += "  " + text + "\n";
    return joined;
}

TEST(Journey, PanesFitTheWindowWithoutCuttingControls) {
    JourneySession session("panes-fit");
    session.start();
    XDisplay& x = session.x();

    session.selectInHierarchy("/World/Crate");
    const ProbeTree inspected =
        session.waitForNode([](const ProbeNode& node) { return node.name == "translation Z"; }, "translation Z");
    session.pictures().save("crate", x.grab(session.windowRect()));
    const std::vector<std::string> cut = cutControls(inspected, x.screen());
    EXPECT_TRUE(cut.empty()) << "controls cut with Crate in the inspector:\n" << lines(cut);

    x.click(session.rectOf([](const ProbeNode& node) { return node.object == "workspaceHistoryButton"; },
                           "the History button")
                .center());
    const ProbeTree history =
        session.waitForNode([](const ProbeNode& node) { return node.object == "historyTitle"; }, "the history popover");
    session.pictures().save("history", x.grab(session.windowRect()));
    const std::vector<std::string> cutHistory = cutControls(history, x.screen());
    EXPECT_TRUE(cutHistory.empty()) << "controls cut with the history popover open:\n" << lines(cutHistory);
    const QRect window = session.windowRect().intersected(x.screen());
    for (const ProbeNode& node : history.nodes()) {
        if (node.depth == 0 && !node.rect.isEmpty()) {
            EXPECT_TRUE(window.contains(node.rect)) << node.className.toStdString() << " runs past the window";
        }
    }
}

}  // namespace
}  // namespace tovel::editor::journeys
