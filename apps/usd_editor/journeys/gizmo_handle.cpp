#include "apps/usd_editor/journeys/gizmo_handle.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace tovel::editor::journeys {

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

}  // namespace tovel::editor::journeys
