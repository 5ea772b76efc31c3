/*
 * Finds and drives the project pane through the session's accessibility tree, and writes and
 * recognises the red boxes a journey puts in a project. Searching narrows what the browser shows;
 * the tile lookup then gives a screen rectangle to act on. The box layer is built as USD text, and
 * its red display colour is what the colour test is meant to pick out when pixels are counted
 * around a point.
 */
#include "apps/usd_editor/journeys/project_tiles.hpp"

#include <sstream>

namespace tovel::editor::journeys {

QRect projectTile(JourneySession& session, const QString& name) {
    // Starting below the viewport keeps out a hierarchy row or other item of the same name higher
    // up.
    const int top = session.viewportRect().bottom();
    return session.rectOf(
        [&](const ProbeNode& node) { return isItem(node) && node.name == name && node.rect.top() > top; },
        "the tile " + name.toStdString());
}

QRect projectBrowser(JourneySession& session) {
    return session.rectOf([](const ProbeNode& node) { return node.object == "projectBrowserView"; }, "the browser");
}

void searchProject(JourneySession& session, const std::string& text) {
    XDisplay& x = session.x();
    // The click comes first so that the keys that follow go to this field.
    x.click(session.rectOf([](const ProbeNode& node) { return node.object == "projectSearchField"; },
                           "the search field")
                .center());
    x.key("a", Modifiers{true, false, false});
    x.type(text);
}

std::string redBoxLayer(const std::string& name, double width, double height) {
    std::ostringstream out;
    // The box is centred in x and z but stands on y = 0: width 2 and height 3 span (-1, 0, -1) to
    // (1, 3, 1).
    const double h = width / 2;
    const auto point = [&out](double x, double y, double z) { out << "(" << x << ", " << y << ", " << z << ")"; };
    out << "#usda 1.0\n(\n    defaultPrim = \"" << name
        << "\"\n    metersPerUnit = 1\n    upAxis = \"Y\"\n)\n\ndef Mesh \"" << name << "\"\n{\n    float3[] extent = [";
    point(-h, 0, -h);
    out << ", ";
    point(h, height, h);
    out << "]\n    int[] faceVertexCounts = [4, 4, 4, 4, 4, 4]\n"
           "    int[] faceVertexIndices = [0, 1, 2, 3, 4, 7, 6, 5, 0, 4, 5, 1, 1, 5, 6, 2, 2, 6, 7, 3, 3, 7, 4, 0]\n"
           "    point3f[] points = [";
    // The face indices above rely on this order: 0 to 3 go round the front, 4 to 7 the back in the
    // same turn. Reordering the corners would twist the faces.
    const double corners[8][3] = {{-h, 0, h},  {h, 0, h},  {h, height, h},  {-h, height, h},
                                  {-h, 0, -h}, {h, 0, -h}, {h, height, -h}, {-h, height, -h}};
    for (int i = 0; i < 8; ++i) {
        if (i > 0) out << ", ";
        point(corners[i][0], corners[i][1], corners[i][2]);
    }
    out << "]\n    color3f[] primvars:displayColor = [(0.9, 0.1, 0.1)]\n}\n";
    return out.str();
}

// The lead must be more than double: (100, 40, 30) passes, (100, 50, 30) does not.
bool reddish(QColor c) { return c.red() > 90 && c.red() > 2 * c.green() && c.red() > 2 * c.blue(); }

long countNear(const QImage& picture, QPoint at, int half, const std::function<bool(QColor)>& is) {
    long count = 0;
    // The upper bounds are left out: half 5 at x 20 covers 15 to 24, ten columns. Positions
    // outside the picture are not counted.
    for (int y = at.y() - half; y < at.y() + half; ++y) {
        for (int x = at.x() - half; x < at.x() + half; ++x) {
            if (picture.valid(x, y) && is(picture.pixelColor(x, y))) ++count;
        }
    }
    return count;
}

}  // namespace tovel::editor::journeys
