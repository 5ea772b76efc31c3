/*
 * Compares settled viewport pictures from before and after a selection, picks out the green that
 * appeared, and turns the top of it into a point on the screen.
 */
#include "apps/usd_editor/journeys/gizmo_handle.hpp"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace tovel::editor::journeys {

std::optional<QPoint> greenHandle(const QImage& unselected, const QImage& selected) {
    std::vector<QPoint> green;
    for (int y = 0; y < selected.height(); ++y) {
        for (int x = 0; x < selected.width(); ++x) {
            const QRgb now = selected.pixel(x, y);
            const QRgb was = unselected.pixel(x, y);
            const bool added = std::abs(qGreen(now) - qGreen(was)) > 30 || std::abs(qRed(now) - qRed(was)) > 30;
            // A pixel going from (90, 90, 90) to (120, 200, 60) passes: green rose by 110, exceeds
            // 170 and leads red by 80. The lead over red keeps yellows out.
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
        // With the top at y = 40, rows 40 to 52 count. The topmost pixel is itself among them, so
        // `count` is at least 1 at the division.
        if (point.y() > top + 12) continue;
        sum += point;
        ++count;
    }
    return sum / count;
}

GizmoShown selectAndFindGreenHandle(JourneyEditor& editor, const std::string& path) {
    GizmoShown shown;
    shown.unselected = editor.settledViewport();
    editor.selectInHierarchy(path);
    // The inspector may show the selection before the viewport draws its
    // gizmo (an out-of-process viewport on a loaded machine): the gizmo's
    // arrival is a change, waited for before the picture settles.
    if (!editor.waitForViewportChange(shown.unselected, 100)) {
        throw std::runtime_error("selecting " + path + " drew no gizmo");
    }
    shown.selected = editor.settledViewport();
    const std::optional<QPoint> handle = greenHandle(shown.unselected, shown.selected);
    if (!handle) throw std::runtime_error("no green gizmo handle in the viewport");
    // The handle was found in the picture's coordinates; adding the viewport's corner gives its
    // place on the screen.
    shown.greenHandle = editor.viewportRect().topLeft() + *handle;
    return shown;
}

}  // namespace tovel::editor::journeys
