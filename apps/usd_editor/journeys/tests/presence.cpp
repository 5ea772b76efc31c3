// Two people on one project, each in an editor of their own side by side:
// what one selects is marked for the other, in the hierarchy (the row's
// presence dot) and in the viewport (an outline in their colour around
// what they selected, and nothing else marked), is never
// shown back to the one who selected it as someone else's, and goes when
// they clear their selection.

#include <pwd.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"
#include "apps/usd_editor/journeys/presence_marks.hpp"
#include "apps/usd_editor/journeys/screen_area.hpp"

namespace tovel::editor::journeys {
namespace {

// How many pixels of `area` (screen coordinates) differ between two
// pictures of the whole screen.
long differingIn(const QImage& a, const QImage& b, const QRect& area) {
    return differingPixels(a.copy(area), b.copy(area), 16);
}

// Waits until `area` of the screen differs from `reference` (a picture of
// the whole screen) by more than a few pixels, or (`like`) by none; the last
// picture of the screen.
std::pair<bool, QImage> waitForArea(XDisplay& x, const QImage& reference, const QRect& area, bool like = false) {
    return waitForScreenArea(x, reference, area, 16,
                             [like](long differing) { return like ? differing == 0 : differing > 4; });
}

TEST(Journey, AnotherPersonsSelectionIsMarkedAndOnesOwnIsNot) {
    JourneySession session("presence");
    XDisplay& x = session.x();
    // Neither has signed in: each shows the other under its local name.
    const TwoPeople people = startTwoPeopleWithNothingSelected(session);
    JourneyEditor& a = people.a;
    JourneyEditor& b = people.b;
    const QImage& bViewport = people.bViewport;
    const QRect& bCrateDrawn = people.bCrate;
    const QRect aCrate = a.hierarchyRow("/World/Crate");
    const QRect aGround = a.hierarchyRow("/World/Ground");
    const QRect bCrate = b.hierarchyRow("/World/Crate");
    const QImage before = x.grab(x.screen());
    session.pictures().save("before", before);

    // A selects the Crate: B's row is marked, the mark names A when the
    // pointer rests on it, and B's viewport outlines the Crate. A presence lasts ten
    // seconds without news, and a loaded machine can take longer than that
    // to look at all of it: A then selects the Ground and the Crate again,
    // which is news, and B is looked at afresh.
    const auto isTooltip = [](const ProbeNode& node) { return node.className == "QTipLabel"; };
    const std::string login = getpwuid(getuid())->pw_name;  // A has not signed in
    bool rowMarked = false;
    bool outlined = false;
    OutlineSeen outline;
    std::string named;
    constexpr Seconds kLook{8};
    for (int attempt = 0; attempt < 4 && !(rowMarked && outlined && named == login); ++attempt) {
        if (attempt > 0) a.selectInHierarchy("/World/Ground");
        a.selectInHierarchy("/World/Crate");
        const auto [marked, screen] = waitForArea(x, before, bCrate);
        rowMarked = marked;
        session.pictures().save("a-selected-crate-" + std::to_string(attempt), screen);
        // B's window is the one in front for a tooltip, as it is for B's
        // person (a click on its hierarchy's title, which does nothing
        // else); the dot is the row's last mark.
        x.click(b.rectOf([](const ProbeNode& node) { return node.className == "QLabel" && node.name == "Main.usda"; },
                         "B's hierarchy title")
                    .center());
        // Qt starts a tooltip only for a pointer that moves in its active
        // window. Without a window manager B becomes active when the X
        // server's focus event for the click arrives, which on a loaded
        // machine can be after the pointer got here; so the pointer moves
        // by a pixel each time a look finds no tooltip.
        named.clear();
        const QPoint dot(bCrate.right() - 7, bCrate.center().y());
        for (int nudge = 0; nudge < 4 && named.empty(); ++nudge) {
            x.moveTo(dot + QPoint(nudge % 2, 0));
            try {
                const ProbeTree shown = b.waitForNode(isTooltip, "the tooltip of A's mark", kLook / 4);
                named = shown.find(isTooltip)->name.toStdString();
                session.pictures().save("a-named-on-hover-" + std::to_string(attempt), x.grab(x.screen()));
            } catch (const std::runtime_error&) {
            }
        }
        x.moveTo(x.screen().bottomRight() - QPoint(2, 2));
        b.waitForNoNode(isTooltip, "no tooltip");
        // The outline came with the row's mark (the tooltip is gone, so only
        // the viewport's own pixels are compared).
        try {
            (void)b.waitForViewportWhere(
                [&](const QImage& shown) { return outlineAround(bViewport, shown, bCrateDrawn).framesIt(); },
                "B's outline around the Crate", kLook);
            const QImage marked = b.settledViewport();
            session.pictures().save("b-viewport-outlines-crate-" + std::to_string(attempt), marked);
            outline = outlineAround(bViewport, marked, bCrateDrawn);
            outlined = outline.framesIt();
        } catch (const std::runtime_error&) {
            session.pictures().save("b-viewport-no-outline-" + std::to_string(attempt), b.grabViewport());
            outlined = false;
        }
    }
    EXPECT_TRUE(rowMarked) << "B's Crate row shows nothing of A's selection";
    EXPECT_TRUE(outlined) << "B's viewport does not outline the Crate A selected (changed pixels beyond its left, "
                             "right, top and bottom: "
                          << outline.sides[0] << ", " << outline.sides[1] << ", " << outline.sides[2] << ", "
                          << outline.sides[3] << ")";
    EXPECT_LT(outline.elsewhere, 40) << "B's viewport marks more than the Crate: " << outline.elsewhere
                                     << " pixels changed away from it (" << outline.around << " around it)";
    EXPECT_EQ(named, login) << "the mark does not name A";

    // A's own selection is not shown back to A as someone else's: when B
    // selects the Ground, A's Ground row is marked, and A's Crate row has
    // no more of a mark than it had before A selected it (a picture taken
    // after would hold A's own dot, were it echoed) and does not change.
    const QImage aSelected = x.grab(x.screen());
    b.selectInHierarchy("/World/Ground");
    const auto [groundMarked, both] = waitForArea(x, aSelected, aGround);
    session.pictures().save("b-selected-ground", both);
    EXPECT_TRUE(groundMarked) << "A's Ground row shows nothing of B's selection";
    // The square is where a dot shows: it holds B's on A's Ground row.
    EXPECT_GT(markPixels(both, aGround), markPixels(before, aGround) + 10) << "B's mark is not where dots go";
    EXPECT_LE(markPixels(both, aCrate), markPixels(before, aCrate)) << "A's own selection is marked on A's Crate row";
    EXPECT_EQ(differingIn(both, aSelected, aCrate), 0) << "A's own Crate row changed when B selected elsewhere";

    // A clears its selection, after B has cleared its own: B's Crate row is
    // as it was before A selected, and B's viewport shows the picture it
    // showed then, with no outline left around the Crate.
    b.deselectInHierarchy("/World/Ground");
    a.deselectInHierarchy("/World/Crate");
    const auto [rowCleared, cleared] = waitForArea(x, before, bCrate, true);
    session.pictures().save("a-cleared", cleared);
    EXPECT_TRUE(rowCleared) << "B's Crate row still shows A's mark after A cleared its selection";
    const auto [unmarked, bCleared] = b.waitForViewportLike(bViewport, 40, 16);
    session.pictures().save("b-viewport-after-clear", bCleared);
    EXPECT_TRUE(unmarked) << "B's viewport still outlines what A no longer selects ("
                          << outlineAround(bViewport, bCleared, bCrateDrawn).around << " pixels around the Crate differ)";
}

}  // namespace
}  // namespace tovel::editor::journeys
