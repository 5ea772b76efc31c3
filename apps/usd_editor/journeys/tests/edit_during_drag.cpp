// Two people on one project, side by side: A takes the crate's move gizmo
// and drags it down, holding the button, and B watches the crate go down
// with A's hand. While A still holds it, a third program adds a cube to the
// scene (tovel_edit_client, as a script of a person's would): B draws the
// cube, and the crate where A holds it, not back where it stood. A lets go:
// both draw the crate where A left it, beside the cube, and the layers hold
// the crate's new place and the cube.

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/gizmo_handle.hpp"
#include "apps/usd_editor/journeys/journey_session.hpp"
#include "apps/usd_editor/journeys/layer_texts.hpp"
#include "apps/usd_editor/journeys/presence_marks.hpp"

namespace tovel::editor::journeys {
namespace {

// How far down the screen the drag takes the handle, and in how many steps.
constexpr int kDragSteps = 8;
constexpr int kStepPixels = 10;
// How far (pixels) the crate drawn while held may stand from where the
// release leaves it, and how far at least the drag must have moved it.
constexpr int kFollowSlack = 3;
constexpr int kMovedAtLeast = 10;

// The crate drawn lower than `start` by more than kMovedAtLeast: its top
// edge (its foot sinks into the ground, hidden, as it goes down).
bool lowered(const std::optional<QRect>& crate, const QRect& start) {
    return crate && crate->top() > start.top() + kMovedAtLeast;
}

// The crate drawn within kFollowSlack of `held`, edge by edge.
bool near(const std::optional<QRect>& crate, const QRect& held) {
    return crate && std::abs(crate->left() - held.left()) <= kFollowSlack &&
           std::abs(crate->right() - held.right()) <= kFollowSlack &&
           std::abs(crate->top() - held.top()) <= kFollowSlack &&
           std::abs(crate->bottom() - held.bottom()) <= kFollowSlack;
}

// How thick a warm line may be and still not count as the crate (pixels).
constexpr int kLineReach = 4;

// Where B draws the crate's faces: the bounds of its warm pixels that have
// warm pixels kLineReach away on all four sides. A's outline around what A
// selected is drawn in A's colour, which may be warm too; a line a few
// pixels thin, it drops out (but where it runs along the crate's edge).
std::optional<QRect> crateFaces(const QImage& picture) {
    const auto warm = [&picture](int x, int y) { return picture.valid(x, y) && isCrateOrange(picture.pixel(x, y)); };
    QRect faces;
    long count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (warm(x, y) && warm(x - kLineReach, y) && warm(x + kLineReach, y) && warm(x, y - kLineReach) &&
                warm(x, y + kLineReach)) {
                faces |= QRect(x, y, 1, 1);
                ++count;
            }
        }
    }
    if (count < 200) return std::nullopt;
    return faces;
}

// Whether `shown` draws the inside of the crate's faces `held` drew
// within `faces` as `held` did: away from its edges, where an outline may
// come and go, the crate's own colours, not the floor or the sky it would
// leave there had it moved.
bool crateInsideAlike(const QImage& held, const QImage& shown, const QRect& faces) {
    const QRect inside = faces.adjusted(8, 8, -8, -8);
    return inside.isValid() &&
           differingPixels(held.copy(inside), shown.copy(inside), 24) * 20 < inside.width() * inside.height();
}

std::string describe(const std::optional<QRect>& area) {
    if (!area) return "nowhere";
    return "(" + std::to_string(area->left()) + ", " + std::to_string(area->top()) + ") to (" +
           std::to_string(area->right()) + ", " + std::to_string(area->bottom()) + ")";
}

// Pixels that differ between two pictures of a viewport away from the
// crate: outside `crate`, grown by a margin for its shadow and its outline.
long changedAwayFrom(const QImage& a, const QImage& b, const QRect& crate) {
    const QRect around = crate.adjusted(-40, -40, 40, 40);
    long count = 0;
    forEachDifferingPixel(a, b, 16, [&](int x, int y) {
        if (!around.contains(x, y)) ++count;
        return true;
    });
    return count;
}

// The edit from outside: a cube added under World, in front of the camera
// and right of the crate, clear of it in the picture. Its exit status.
int addCubeFromOutside(const JourneyServer& server) {
    const std::string scene = (server.project() / kMainScene).string();
    const std::string command = std::string("'") + TOVEL_JOURNEY_EDIT_CLIENT + "' --json --scene '" + scene + "' " +
                                server.address() +
                                " 0 --prim-op add /World Visitor cube --initial-translation 1.2 0.5 1.8 >&2";
    return std::system(command.c_str());
}

TEST(Journey, AnEditArrivingDuringAnotherPersonsDragKeepsTheirPreview) {
    JourneySession session("edit-during-drag");
    XDisplay& x = session.x();
    const TwoPeople people = startTwoPeopleWithNothingSelected(session);
    JourneyEditor& a = people.a;
    JourneyEditor& b = people.b;
    const std::optional<QRect> bFaces = crateFaces(people.bViewport);
    ASSERT_TRUE(bFaces) << "B draws no crate";
    const QRect bStart = *bFaces;
    session.pictures().save("b-before", people.bViewport);

    // A takes hold of the crate's green handle.
    const GizmoShown gizmo = selectAndFindGreenHandle(a, "/World/Crate");
    const QImage& aUnselected = gizmo.unselected;
    const QImage& aSelected = gizmo.selected;
    session.pictures().save("a-selected", aSelected);
    const QPoint from = gizmo.greenHandle;

    x.moveTo(from);
    x.press(Button::left);
    QImage aHeld = a.settledViewport();
    for (int step = 1; step <= kDragSteps; ++step) {
        x.moveTo(from + QPoint(0, kStepPixels * step));
        (void)a.waitForViewportChange(aHeld, 0, std::chrono::seconds(5));
        aHeld = a.settledViewport();
    }
    session.pictures().save("a-held", aHeld);
    ASSERT_TRUE(lowered(orangeCrateArea(aHeld), orangeCrateArea(aSelected).value_or(QRect())))
        << "A's drag did not lower the crate in A's viewport: " << describe(orangeCrateArea(aHeld));

    // B sees A's hand: the crate lowered while A still holds it.
    (void)b.waitForViewportWhere([&](const QImage& shown) { return lowered(crateFaces(shown), bStart); },
                                 "B drawing the crate lowered by A's drag");
    const QImage bHeld = b.settledViewport();
    session.pictures().save("b-while-a-holds", bHeld);
    const std::optional<QRect> bHeldCrate = crateFaces(bHeld);
    ASSERT_TRUE(lowered(bHeldCrate, bStart)) << "B's crate stands at " << describe(bHeldCrate) << ", it stood at "
                                             << describe(bStart);

    // The cube arrives while A holds the crate.
    ASSERT_EQ(addCubeFromOutside(session.server()), 0) << "the edit client's cube was refused";
    const auto [added, layersWithCube] =
        session.waitForFile(kAllLayers, [](const std::string& text) { return defines(text, "Visitor"); });
    ASSERT_TRUE(added) << "no layer defines the cube added from outside:\n" << layersWithCube;
    (void)b.waitForViewportWhere(
        [&](const QImage& shown) { return changedAwayFrom(bHeld, shown, bHeldCrate->united(bStart)) > 300; },
        "B drawing the cube added from outside");
    const QImage bWithCube = b.settledViewport();
    session.pictures().save("b-cube-arrived-while-a-holds", bWithCube);
    // Where A holds it: still lowered, and drawn as it was while held.
    const auto whereAHoldsIt = [&](const QImage& shown) {
        return lowered(crateFaces(shown), bStart) && crateInsideAlike(bHeld, shown, *bHeldCrate);
    };
    EXPECT_TRUE(whereAHoldsIt(bWithCube))
        << "when the cube arrived B drew the crate at " << describe(crateFaces(bWithCube))
        << ", not where A holds it, " << describe(bHeldCrate) << " (it stood at " << describe(bStart) << ")";
    const QImage aWithCube = a.settledViewport();
    session.pictures().save("a-cube-arrived-while-holding", aWithCube);
    EXPECT_GT(changedAwayFrom(aHeld, aWithCube, orangeCrateArea(aHeld).value_or(QRect()).united(bStart)), 300)
        << "A does not draw the cube that arrived while A held the crate";
    EXPECT_TRUE(near(orangeCrateArea(aWithCube), orangeCrateArea(aHeld).value_or(QRect())))
        << "when the cube arrived A drew the crate at " << describe(orangeCrateArea(aWithCube)) << ", not in A's hand, "
        << describe(orangeCrateArea(aHeld));

    // A lets go: the crate stays where A left it, in both, and the layers
    // hold its new place beside the cube.
    x.release(Button::left);
    x.moveTo(x.screen().bottomRight() - QPoint(2, 2));
    const auto [saved, layers] = session.waitForFile(kAllLayers, [](const std::string& text) {
        const auto placed = placedTranslation(text, "\"Crate\"");
        return defines(text, "Visitor") && placed && (*placed)[1] < 0.5 - 1e-6;
    });
    EXPECT_TRUE(saved) << "the layers do not hold both the crate lowered and the cube:\n" << layers;
    a.deselectInHierarchy("/World/Crate");
    const QImage aAfter = a.settledViewport();
    session.pictures().save("a-released", aAfter);
    const QImage bReleased = b.settledViewport();
    session.pictures().save("b-released", bReleased);
    EXPECT_TRUE(whereAHoldsIt(bReleased))
        << "after A let go B draws the crate at " << describe(crateFaces(bReleased)) << ", A left it at "
        << describe(bHeldCrate);
    EXPECT_GT(changedAwayFrom(people.bViewport, bReleased, bHeldCrate->united(bStart)), 300)
        << "after A let go B no longer draws the cube";
    EXPECT_TRUE(lowered(orangeCrateArea(aAfter), orangeCrateArea(aUnselected).value_or(QRect())))
        << "after letting go A draws the crate at " << describe(orangeCrateArea(aAfter)) << ", not lowered";
}

}  // namespace
}  // namespace tovel::editor::journeys
