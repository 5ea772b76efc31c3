// The comment pins' values and store, the camera's link text, the display
// form of a path, and the two project name rules.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "apps/usd_editor/model/catalog/project_names.hpp"
#include "apps/usd_editor/model/stores/viewport_comment_marker_state.hpp"
#include "apps/usd_editor/model/stores/viewport_values.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"

namespace tovel::editor {
namespace {

// Checks value rules of the editor model with tables of literal input and the exact text or order
// expected, so a change of one character in an output fails here. The camera, name and path tests
// call plain functions and share no state. The marker store test alone starts the Qt application
// first, because it counts the store's change signals across an ordered run of calls.
TEST(CameraLink, RoundsToThreeDecimalsAndWritesTheShortestText) {
    struct Case {
        EditorFreeCameraSnapshot camera;
        const char* text;
    };
    for (const Case& row : {
             // Rounding keeps the sign of zero: -0.0004 becomes -0.4 thousandths, which rounds to
             // "-0.0". -12.3456 becomes -12345.6 thousandths, hence -12.346.
             Case{{1, 2.5, -0.0004, 90, -12.3456, 10}, "1.0,2.5,-0.0,90.0,-12.346,10.0"},
             Case{{0.0005, -0.0005, 0.125, 0, -0.0, 1e15}, "0.001,-0.001,0.125,0.0,-0.0,1000000000000000.0"},
             Case{{1e16, -2.5e20, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity(), 0.5005},
                  "1e+16,-2.5e+20,nan,inf,-inf,0.5"},  // 0.5005 * 1000 lands just below the half
         }) {
        EXPECT_EQ(linkValue(row.camera), row.text);
    }
}

TEST(CommentAnchors, OrderAndDisplayNames) {
    std::vector<EditorReviewCommentAnchor> anchors{
        {"/World/Box2", 1, false}, {"/World/Box/Lid", 2, false}, {"/World/Box", 3, true}, {"/World/Box", 4, false}};
    sortReviewCommentAnchors(anchors);
    ASSERT_EQ(anchors.size(), 4u);
    EXPECT_EQ(anchors[0], (EditorReviewCommentAnchor{"/World/Box", 3, true}));  // stable
    EXPECT_EQ(anchors[1].count, 4);
    // '/' (0x2F) sorts below '2' (0x32), so what lies under Box comes before its sibling Box2.
    EXPECT_EQ(anchors[2].path, "/World/Box/Lid");
    EXPECT_EQ(anchors[3].path, "/World/Box2");
    // A decomposed letter sorts where its composed form does.
    std::vector<EditorReviewCommentAnchor> accents{{"/W/f", 0, false}, {"/W/e\xCC\x81", 0, false}, {"/W/z", 0, false}};
    // By raw bytes the plain 'e' (0x65) would put the accented path first, ahead of "f".
    sortReviewCommentAnchors(accents);
    EXPECT_EQ(accents[0].path, "/W/f");
    EXPECT_EQ(accents[1].path, "/W/z");
    EXPECT_EQ(accents[2].path, "/W/e\xCC\x81");  // U+00E9 is above "z"

    struct Case {
        const char* path;
        const char* shown;
    };
    // Trailing slashes are dropped before the last component is taken, and repeated ones count as
    // one. A path with no component at all comes back unchanged, so "//" stays "//".
    for (const Case& row : {Case{"/World/Box", "Box"}, Case{"/World/Box/", "Box"}, Case{"Box", "Box"},
                            Case{"/", "/"}, Case{"", ""}, Case{"a//b//", "b"}, Case{"//", "//"}}) {
        EXPECT_EQ(lastPathComponentForDisplay(row.path), row.shown) << row.path;
    }
}

TEST(CommentMarkers, StorePublishesOnlyChanges) {
    qtTestApplication();
    ViewportCommentMarkerState state;
    QSignalSpy changed(&state, &ViewportCommentMarkerState::markersChanged);
    // Clearing a store that is already empty must not signal.
    state.clear();
    EXPECT_EQ(changed.count(), 0);
    const EditorReviewCommentMarker pin{"/World/Box", 0.25, 0.5, 2, false};
    state.setMarkers({pin});
    EXPECT_EQ(changed.count(), 1);
    state.setMarkers({pin});
    EXPECT_EQ(changed.count(), 1);
    // A differing count alone makes the list unequal to the stored one, so it is published.
    EditorReviewCommentMarker recounted = pin;
    recounted.count = 3;
    state.setMarkers({recounted});
    EXPECT_EQ(changed.count(), 2);
    // Read through the Qt property, where each marker is a map and the key names are part of the
    // contract.
    const QVariantList markers = state.property("markers").toList();
    ASSERT_EQ(markers.size(), 1);
    EXPECT_EQ(markers[0].toMap().value("path").toString(), QStringLiteral("/World/Box"));
    EXPECT_EQ(markers[0].toMap().value("count").toLongLong(), 3);
    state.clear();
    EXPECT_EQ(changed.count(), 3);
    EXPECT_TRUE(state.markers().empty());
}

TEST(ProjectNames, DisplayNameAndFileStem) {
    struct Case {
        const char* name;
        const char* display;
        const char* stem;
    };
    // The display name only loses its outer whitespace. The stem also collapses inner runs of
    // spaces, drops punctuation other than '_' and '-', and composes accents. "***" therefore
    // shows as typed but leaves nothing for a stem, which falls back to "Untitled".
    for (const Case& row : {
             Case{" \n\t ", "Untitled", "Untitled"},
             Case{"  Big  Garden  ", "Big  Garden", "Big Garden"},
             Case{"Alpha/: Beta!", "Alpha/: Beta!", "Alpha Beta"},
             Case{"snake_case-name", "snake_case-name", "snake_case-name"},
             Case{"***", "***", "Untitled"},
             Case{"Cafe\xCC\x81", "Cafe\xCC\x81", "Caf\xC3\xA9"},
             Case{"\xE6\x97\xA5\xE6\x9C\xAC 2", "\xE6\x97\xA5\xE6\x9C\xAC 2", "\xE6\x97\xA5\xE6\x9C\xAC 2"},
         }) {
        EXPECT_EQ(cleanProjectDisplayName(row.name), row.display) << row.name;
        EXPECT_EQ(projectFileStem(row.name), row.stem) << row.name;
    }
}

}  // namespace
}  // namespace tovel::editor
