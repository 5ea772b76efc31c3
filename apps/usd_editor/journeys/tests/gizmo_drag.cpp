// Drag the move gizmo's Y handle (the green one, found in the picture as a
// person finds it) down the screen: while the button is still held the crate already
// stands where the release leaves it, and the value saved in the layer is
// the one the inspector's fields show.

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/gizmo_handle.hpp"
#include "apps/usd_editor/journeys/journey_session.hpp"

namespace tovel::editor::journeys {
namespace {

// How far the crate may stand from where the release leaves it while the
// button is still held (pixels of the picture).
constexpr double kFollowSlack = 3;

TEST(Journey, TheObjectFollowsTheGizmoAndTheSavedValueIsTheFieldsValue) {
    JourneySession session("gizmo-drag");
    session.start();
    XDisplay& x = session.x();
    session.deselectInHierarchy("/World", false);
    const GizmoShown gizmo = selectAndFindGreenHandle(session.editor(), "/World/Crate");
    const QImage& selected = gizmo.selected;
    session.pictures().save("selected", selected);
    const QPoint from = gizmo.greenHandle;

    const std::optional<QPointF> start = orangeCrateCentre(selected);
    ASSERT_TRUE(start) << "no crate in the viewport";
    // A person's drag, down the screen (the handle's end may sit near the
    // viewport's top): the pointer moves a step, the view follows, the next.
    x.moveTo(from);
    x.press(Button::left);
    QImage held = session.settledViewport();
    for (int step = 1; step <= 8; ++step) {
        x.moveTo(from + QPoint(0, 10 * step));
        session.waitForViewportChange(held, 0, std::chrono::seconds(5));
        held = session.settledViewport();
    }
    session.pictures().save("held", held);
    x.release(Button::left);
    x.moveTo(session.windowRect().bottomRight() - QPoint(4, 4));
    session.waitForViewportChange(held, 0, std::chrono::seconds(5));
    const QImage after = session.settledViewport();
    session.pictures().save("released", after);
    const std::optional<QPointF> during = orangeCrateCentre(held);
    const std::optional<QPointF> end = orangeCrateCentre(after);
    ASSERT_TRUE(during && end) << "the crate left the view";
    EXPECT_GT(end->y(), start->y() + 10) << "the drag did not lower the crate";
    EXPECT_LE(std::abs(during->y() - end->y()), kFollowSlack)
        << "while the button was held the crate stood at " << during->y() << ", after the release at " << end->y()
        << ": it did not follow the pointer";

    // The fields and the saved value agree.
    const auto axis = [&session](const char* name) {
        const QString field = QString::fromLatin1(name);
        const ProbeTree tree = session.waitForNode(
            [&field](const ProbeNode& node) { return node.name == field && !node.value.isEmpty(); }, name);
        return tree.find([&field](const ProbeNode& node) { return node.name == field; })->value.toStdString();
    };
    const std::string shown = "(" + axis("translation X") + ", " + axis("translation Y") + ", " +
                              axis("translation Z") + ")";
    EXPECT_NE(shown, "(-1.5, 0.5, 0)") << "the fields still show the authored place";
    const auto [saved, layers] = session.waitForFile(kAllLayers, [&shown](const std::string& text) {
        return text.find("xformOp:translate = " + shown) != std::string::npos;
    });
    EXPECT_TRUE(saved) << "the fields show " << shown << " but the layers hold:\n" << layers;
}

}  // namespace
}  // namespace tovel::editor::journeys
