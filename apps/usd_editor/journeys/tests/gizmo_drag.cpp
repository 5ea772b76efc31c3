// Drag the move gizmo's Y handle (the green one, found in the picture as a
// person finds it): while the button is still held the crate already
// stands where the release leaves it, and the value saved in the layer is
// the one the inspector's fields show.

#include <algorithm>

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"

namespace tovel::editor::journeys {
namespace {

// The green handle's end: the topmost green pixels that selecting the
// crate added to the picture, averaged.
std::optional<QPoint> greenHandle(const QImage& unselected, const QImage& selected) {
    std::vector<QPoint> green;
    for (int y = 0; y < selected.height(); ++y) {
        for (int x = 0; x < selected.width(); ++x) {
            const QRgb now = selected.pixel(x, y);
            const QRgb was = unselected.pixel(x, y);
            const bool added = std::abs(qGreen(now) - qGreen(was)) > 30 || std::abs(qRed(now) - qRed(was)) > 30;
            if (added && qGreen(now) > 170 && qRed(now) < 190 && qBlue(now) < 130 && qGreen(now) > qRed(now) + 30) {
                green.emplace_back(x, y);
            }
        }
    }
    if (green.size() < 20) return std::nullopt;
    const int top = std::min_element(green.begin(), green.end(), [](QPoint a, QPoint b) { return a.y() < b.y(); })->y();
    QPoint sum;
    int count = 0;
    for (const QPoint& point : green) {
        if (point.y() > top + 12) continue;
        sum += point;
        ++count;
    }
    return sum / count;
}

// With the button held, the picture may differ from the released one only
// by the handle's highlight: far fewer pixels than a crate left behind.
constexpr long kHighlightPixels = 1500;

TEST(Journey, TheObjectFollowsTheGizmoAndTheSavedValueIsTheFieldsValue) {
    JourneySession session("gizmo-drag");
    session.start();
    XDisplay& x = session.x();
    session.deselectInHierarchy("/World");
    const QImage unselected = session.settledViewport();
    session.selectInHierarchy("/World/Crate");
    const QImage selected = session.settledViewport();
    session.pictures().save("selected", selected);
    const std::optional<QPoint> handle = greenHandle(unselected, selected);
    ASSERT_TRUE(handle) << "no green gizmo handle in the viewport";
    const QPoint from = session.viewportRect().topLeft() + *handle;

    x.drag(from, from - QPoint(0, 80), Button::left, 16, {}, true);
    const QImage held = session.settledViewport();
    session.pictures().save("held", held);
    x.release(Button::left);
    const auto released = session.waitForViewportChange(held, 0, std::chrono::seconds(5));
    const QImage after = session.settledViewport();
    session.pictures().save("released", after);
    EXPECT_GT(differingPixels(after, selected, 8), kHighlightPixels) << "the drag moved nothing";
    EXPECT_LE(differingPixels(held, after, 8), kHighlightPixels)
        << "the crate jumped on release: it did not follow the pointer during the drag"
        << (released ? "" : " (no change on release)");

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
