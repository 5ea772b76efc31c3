/*
 * Builds small canvases, runs the layout pass once or more, and compares the computed rectangles,
 * clips, scales and draw commands with values worked out by hand. Most cases use a viewport of 100
 * by 100, where a 100 pixel design size gives scale 1 and a 50 pixel one gives scale 2. Layout
 * results live as components on the entities, while drawing results sit in an ordered command
 * list, so tests look at both. A prepared scene is cached, which is why a test that edits a
 * component directly has to invalidate before preparing again.
 */
#include "engine/world/ui_system.hpp"

#include "engine/world/tests/ui_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovel {
namespace {

using test::canvas_of;
using test::id;
using test::px;
using test::sized;
using test::UiScene;

// The tolerance absorbs rounding from scaling and percentages. A failure is reported at these
// lines and not at the caller, so looping tests add a SCOPED_TRACE to name the case.
void expect_rect(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
    EXPECT_NEAR(actual.width, expected.width, 1e-3f);
    EXPECT_NEAR(actual.height, expected.height, 1e-3f);
}

// Three children 10, 20 and 30 long with gap 5 in a 100 box, for every
// justification and both directions.
TEST(UiLayout, RowsAndColumnsWithEveryJustification) {
    struct Case {
        std::uint32_t justify;
        std::array<float, 3> starts;
    };
    // The children take 10 + 20 + 30 and the two gaps 10, so 70 of 100 is used and 30 is left.
    // Space between adds 30 / 2 to each gap: 5 + 15 = 20, which puts the starts at 0, 10 + 20 = 30
    // and 30 + 20 + 20 = 70.
    const Case cases[] = {
        {0, {0, 15, 40}},   // start
        {1, {15, 30, 55}},  // center: 30 left over, half before
        {2, {30, 45, 70}},  // end
        {3, {0, 30, 70}},   // space between: the gap widens to 20
    };
    for (std::uint32_t direction : {0u, 1u}) {
        for (const Case& c : cases) {
            // A new scene for each case keeps cached layout and components of the previous case
            // out of the result.
            UiScene scene;
            UiLayout container;
            container.direction = direction;
            container.justify = c.justify;
            // Start alignment pins the cross axis at 0, so a wrong main-axis result cannot hide
            // behind stretching or centring.
            container.align = 0;
            container.gap = 5;
            scene.canvas(1, canvas_of(100, 100), container);
            const float lengths[] = {10, 20, 30};
            for (int i = 0; i < 3; ++i) {
                // The lengths swap between width and height with the direction, so the same table
                // of starts serves both axes.
                scene.element(10 + i, 1, direction == 0 ? sized(lengths[i], 8) : sized(8, lengths[i]));
            }
            scene.prepare();
            for (int i = 0; i < 3; ++i) {
                SCOPED_TRACE("direction " + std::to_string(direction) + " justify " + std::to_string(c.justify) +
                             " child " + std::to_string(i));
                const Rect r = scene.rect(10 + i);
                if (direction == 0) {
                    expect_rect(r, {c.starts[i], 0, lengths[i], 8});
                } else {
                    expect_rect(r, {0, c.starts[i], 8, lengths[i]});
                }
            }
        }
    }
}

// The fixed widths use 20 of 100. The other 80 are split 1 to 3, so the children grow by 20 and 60
// to widths of 30 and 70. With no space left, every justification has to give the same positions.
TEST(UiLayout, FlexGrowSharesTheFreeSpaceAndLeavesNothingToJustify) {
    for (std::uint32_t justify : {0u, 1u, 2u, 3u}) {
        UiScene scene;
        UiLayout container;
        container.direction = 0;
        container.justify = justify;
        scene.canvas(1, canvas_of(100, 100), container);
        UiLayout a = sized(10, 10), b = sized(10, 10);
        a.flex_grow = 1;
        b.flex_grow = 3;
        scene.element(10, 1, a);
        scene.element(11, 1, b);
        scene.prepare();
        SCOPED_TRACE("justify " + std::to_string(justify));
        expect_rect(scene.rect(10), {0, 0, 30, 10});
        expect_rect(scene.rect(11), {30, 0, 70, 10});
    }
}

TEST(UiLayout, CrossAxisAlignmentWithMargins) {
    struct Case {
        std::uint32_t align;
        bool height_set;
        float y, height;
    };
    // The cross size is 100 and the margins take 15, so stretching gives 85. End alignment gives
    // 100 - 10 - 20 = 70. Centring works on the full cross size, (100 - 20) / 2 = 40, and the
    // uneven margins do not shift it.
    const Case cases[] = {
        {3, false, 5, 85},  // stretch fills the cross space minus margins
        {3, true, 5, 20},   // stretch with a set length keeps it
        {1, true, 40, 20},  // center
        {2, true, 70, 20},  // end keeps the trailing margin
        {0, true, 5, 20},   // start sits after the leading margin
        {1, false, 50, 0},  // center of an auto, empty child
    };
    for (const Case& c : cases) {
        UiScene scene;
        UiLayout container;
        container.direction = 0;
        container.align = c.align;
        scene.canvas(1, canvas_of(100, 100), container);
        UiLayout child;
        // The width is fixed so that x = 3, the left margin on the main axis, and width 10 hold in
        // all cases and only y and height vary.
        child.width = px(10);
        if (c.height_set) {
            child.height = px(20);
        }
        child.margin_top = 5;
        child.margin_bottom = 10;
        child.margin_left = 3;
        scene.element(10, 1, child);
        scene.prepare();
        SCOPED_TRACE("align " + std::to_string(c.align));
        expect_rect(scene.rect(10), {3, c.y, 10, c.height});
    }
}

// Paddings, margins and pixel lengths are design units and get multiplied by the canvas scale. The
// child keeps its height of 20 although the content box has no height left, so it overflows
// instead of shrinking.
TEST(UiLayout, PaddingPercentAndScaledPixels) {
    UiScene scene;
    UiLayout container;
    container.padding_left = 10;
    container.padding_top = 20;
    container.padding_right = 30;
    container.padding_bottom = 40;
    scene.canvas(1, canvas_of(50, 50), container);  // viewport 100: scale 2
    UiLayout child;
    // A percentage refers to the content box, which is already in screen pixels, so it is not
    // scaled again: 50% of 20 is 10.
    child.width = test::percent(50);
    child.height = px(10);
    child.margin_top = 1;
    scene.element(10, 1, child);
    scene.prepare();
    // Content box: x 20, y 40, width 100 - 20 - 60 = 20, height 100 - 40 - 80 = 0.
    expect_rect(scene.rect(10), {20, 42, 10, 20});
    EXPECT_FLOAT_EQ(scene.layout(10)->scale, 2.0f);
}

// The match value blends from the width ratio at 0 to the height ratio at 1, and the blend is
// geometric. With ratios 0.5 and 1 and a match of 0.5 the scale is sqrt(0.5 * 1) = 0.7071, where a
// linear blend would give 0.75.
TEST(UiLayout, CanvasScaleBlendsWidthAndHeight) {
    struct Case {
        std::array<float, 2> reference;
        std::int32_t width, height;
        float match;
        float scale;
    };
    const Case cases[] = {
        {{1920, 1080}, 960, 1080, 0.0f, 0.5f},
        {{1920, 1080}, 960, 540, 1.0f, 0.5f},
        {{1920, 1080}, 960, 1080, 1.0f, 1.0f},
        {{1920, 1080}, 960, 1080, 0.5f, 0.70710678f},
        {{0.5f, 1080}, 3, 1080, 0.0f, 3.0f},  // a reference at most 1 counts as 1
    };
    for (const Case& c : cases) {
        UiScene scene;
        UiCanvas canvas = canvas_of(c.reference[0], c.reference[1]);
        canvas.match_width_or_height = c.match;
        // This branch does not apply c.match. It relies on canvas_of setting the match to 0, which
        // is also the value in the one row that gets here.
        if (c.reference[0] <= 1.0f) {
            // The decoder refuses a reference below zero only; set the odd
            // value straight on the component.
            scene.canvas(1, canvas_of(100, 100));
            scene.reg.try_get<UiCanvas>(id(1))->reference_resolution = c.reference;
        } else {
            scene.canvas(1, canvas);
        }
        scene.prepare(c.width, c.height);
        EXPECT_NEAR(scene.layout(1)->scale, c.scale, 1e-5f) << c.width << "x" << c.height << " m " << c.match;
    }
}

// Insets are ordered left, top, right, bottom. The canvas becomes 200 - 10 - 30 = 160 wide and 100
// - 20 - 40 = 40 high, but its clip remains the whole viewport.
TEST(UiLayout, SafeAreaAndSanitisedInputs) {
    UiScene scene;
    UiCanvas canvas = canvas_of(200, 100);
    canvas.respect_safe_area = true;
    scene.canvas(1, canvas);
    scene.prepare(200, 100, {10, 20, 30, 40});
    expect_rect(scene.rect(1), {10, 20, 160, 40});
    EXPECT_EQ(scene.layout(1)->clip, (Rect{0, 0, 200, 100}));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A viewport width of 0 is raised to 1, and negative, NaN and infinite insets become 0. The
    // valid inset of 4 is kept and taken off in screen pixels, not scaled by the canvas: 100 - 4 =
    // 96.
    scene.prepare(0, 100, {-5, nan, inf, 4});
    EXPECT_EQ(scene.ui.viewport_width, 1);
    EXPECT_EQ(scene.ui.safe_area_insets, (std::array<float, 4>{0, 0, 0, 4}));
    expect_rect(scene.rect(1), {0, 0, 1, 96});
}

TEST(UiLayout, RebuildsOnlyWhenSomethingChanged) {
    UiScene scene;
    scene.canvas(1, canvas_of(100, 100));
    scene.add(1, UiVisual{});
    scene.prepare();
    const std::uint64_t revision = scene.ui.revision;
    scene.reg.try_get<UiVisual>(id(1))->opacity = 0.5f;  // unseen until invalidated
    scene.prepare();
    EXPECT_EQ(scene.ui.revision, revision);
    EXPECT_EQ(scene.ui.draw_commands.front().color[3], 0.0f);
    scene.ui.invalidate();
    scene.prepare();
    EXPECT_EQ(scene.ui.revision, revision + 1);
    // New insets trigger a rebuild without invalidate(), even though this canvas does not respect
    // the safe area.
    scene.prepare(100, 100, {1, 0, 0, 0});
    EXPECT_EQ(scene.ui.revision, revision + 2);
}

TEST(UiLayout, AbsoluteChildrenFromEitherEdge) {
    struct Case {
        const char* name;
        UiLayout layout;
        Rect expected;
    };
    // With a set size and only far-edge offsets, the position is counted back from the far side:
    // 100 - 5 - 20 = 75 and 100 - 7 - 10 = 83.
    UiLayout from_right = sized(20, 10);
    from_right.position = 1;
    from_right.right = px(5);
    from_right.bottom = px(7);
    // With both side offsets and no width, the width is what remains: 100 - 10 - 30 = 60.
    // Vertically only the top is set, so the automatic height stays the full 100 and reaches past
    // the bottom edge.
    UiLayout spanning;
    spanning.position = 1;
    spanning.left = px(10);
    spanning.right = px(30);
    spanning.top = test::percent(10);
    UiLayout plain;
    plain.position = 1;
    const Case cases[] = {
        {"from_right_and_bottom", from_right, {75, 83, 20, 10}},
        {"between_left_and_right_top_only", spanning, {10, 10, 60, 100}},
        {"auto_fills_the_content_box", plain, {0, 0, 100, 100}},
    };
    for (const Case& c : cases) {
        UiScene scene;
        scene.canvas(1, canvas_of(100, 100));
        scene.element(10, 1, c.layout);
        scene.prepare();
        SCOPED_TRACE(c.name);
        expect_rect(scene.rect(10), c.expected);
    }
}

TEST(UiLayout, TextMeasuresByBytesAndScaledFontSize) {
    UiScene scene;
    UiLayout container;
    container.direction = 0;
    container.align = 0;
    scene.canvas(1, canvas_of(50, 50), container);  // scale 2
    scene.element(10, 1, UiLayout{});
    UiText text;
    text.text = "abcd";
    text.font_size = 10;
    scene.add(10, text);
    scene.element(11, 1, UiLayout{});
    UiText tiny;
    tiny.text = "";
    tiny.font_size = 1;
    scene.add(11, tiny);
    scene.prepare();
    expect_rect(scene.rect(10), {0, 0, 20 * 0.62f * 4, 27});
    expect_rect(scene.rect(11), {49.6f, 0, 2, 2.7f});
    // The canvas has no visual, so the first command belongs to the text of element 10. Its font
    // size is already scaled, so a renderer must not scale it again.
    const UiDrawCommand& command = scene.ui.draw_commands.front();
    EXPECT_EQ(command.kind, 2);
    EXPECT_FLOAT_EQ(command.font_size, 20.0f);
}

// Hiding is inherited, so 12 is invisible through its parent although its own flag was not
// touched. Element 11 still starts at x = 10, behind the space reserved for the hidden one.
TEST(UiLayout, HiddenElementsKeepTheirPlaceButDrawNothing) {
    UiScene scene;
    UiLayout container;
    container.direction = 0;
    container.align = 0;
    scene.canvas(1, canvas_of(100, 100), container);
    UiLayout hidden = sized(10, 10);
    hidden.visible = false;
    scene.element(10, 1, hidden);
    scene.add(10, UiVisual{});
    scene.element(12, 10, sized(5, 5));  // inside the hidden one
    scene.add(12, UiVisual{});
    scene.element(11, 1, sized(10, 10));
    scene.add(11, UiVisual{});
    scene.reg.ensure_entity(id(13));
    scene.element(13, 1, sized(10, 10));
    scene.add(13, UiVisual{});
    // Puts the disabled marker straight on the underlying entity, to check that layout reads it
    // like a cleared visible flag.
    scene.reg.registry.emplace<RuntimeDisabledInHierarchy>(*scene.reg.entt_entity(id(13)));
    scene.prepare();
    EXPECT_FALSE(scene.layout(10)->visible);
    EXPECT_FALSE(scene.layout(12)->visible);
    EXPECT_FALSE(scene.layout(13)->visible);
    expect_rect(scene.rect(11), {10, 0, 10, 10});
    EXPECT_EQ(scene.drawn_entities(), std::vector<std::uint64_t>{11});
}

// Being invisible for lack of size is not inherited, unlike a cleared visible flag. Child 11 keeps
// its 20 by 20 size and is drawn although its parent is 0 wide.
TEST(UiLayout, ClippedOrEmptyElementsStillLayOutTheirChildren) {
    UiScene scene;
    scene.canvas(1, canvas_of(100, 100));
    UiLayout empty = sized(0, 50);
    empty.position = 1;
    scene.element(10, 1, empty);
    scene.add(10, UiVisual{});
    UiLayout child = sized(20, 20);
    child.position = 1;
    scene.element(11, 10, child);
    scene.add(11, UiVisual{});

    UiLayout clipper = sized(10, 10);
    clipper.position = 1;
    // The clipper starts at 200 in a viewport that ends at 100, so the intersection is empty.
    // Child 21 has a size of its own and is still invisible, because it inherits that empty clip.
    clipper.left = px(200);  // outside the viewport: clip becomes empty
    clipper.clip_children = true;
    scene.element(20, 1, clipper);
    scene.element(21, 20, child);
    scene.add(21, UiVisual{});
    scene.prepare();
    EXPECT_FALSE(scene.layout(10)->visible);
    EXPECT_TRUE(scene.layout(11)->visible);  // has its own size and the canvas clip
    EXPECT_FALSE(scene.layout(21)->visible);
    EXPECT_EQ(scene.layout(21)->clip.width, 0.0f);
    EXPECT_EQ(scene.drawn_entities(), std::vector<std::uint64_t>{11});
}

// Canvases are drawn by sorting order, so 2 comes before 1. Within canvas 1 the child without a
// layout comes first, then the flow child with its whole subtree, then the absolute one. The order
// value only sorts inside a run, which is why -10 does not bring 30 forward.
TEST(UiLayout, DrawOrderFollowsCanvasesThenChildRuns) {
    UiScene scene;
    UiCanvas late = canvas_of(100, 100);
    late.sorting_order = 5;
    scene.canvas(1, late);
    scene.add(1, UiVisual{});
    UiCanvas early = canvas_of(100, 100);
    early.sorting_order = -1;
    scene.canvas(2, early);
    scene.add(2, UiVisual{});
    // Children of canvas 1: an absolute one, a flow one, one without layout.
    UiLayout absolute = sized(5, 5);
    absolute.position = 1;
    absolute.order = -10;  // sorts first among siblings but draws in the absolute run
    scene.element(30, 1, absolute);
    scene.add(30, UiVisual{});
    scene.element(31, 1, sized(5, 5));
    scene.add(31, UiVisual{});
    scene.element(32, 1);
    scene.add(32, UiVisual{});
    // Equal orders fall back to ids.
    UiLayout tie = sized(5, 5);
    tie.order = 2;
    scene.element(41, 31, tie);
    scene.add(41, UiVisual{});
    // Added after 41 on purpose, so that drawing 40 first proves the tie is settled by id and not
    // by insertion.
    scene.element(40, 31, tie);
    scene.add(40, UiVisual{});
    scene.prepare();
    EXPECT_EQ(scene.drawn_entities(), (std::vector<std::uint64_t>{2, 1, 32, 31, 40, 41, 30}));
}

TEST(UiLayout, CanvasFiltersFollowTheInputCapabilities) {
    UiScene scene;
    UiCanvas touch = canvas_of(100, 100);
    touch.require_direct_touch = true;
    scene.canvas(1, touch);
    UiCanvas pad_hidden = canvas_of(100, 100);
    pad_hidden.hide_when_gamepad_connected = true;
    scene.canvas(2, pad_hidden);
    UiCanvas off = canvas_of(100, 100);
    off.canvas_enabled = false;
    scene.canvas(3, off);
    scene.prepare();
    EXPECT_EQ(scene.layout(1), nullptr);
    EXPECT_NE(scene.layout(2), nullptr);
    EXPECT_EQ(scene.layout(3), nullptr);
    // Switches on both touch and gamepad. The following prepare() has to pick this up without
    // invalidate(), adding the touch canvas and removing the layout of the one hidden by a
    // gamepad.
    scene.ui.set_input_capabilities(scene.reg, true, true);
    scene.prepare();
    EXPECT_NE(scene.layout(1), nullptr);
    EXPECT_EQ(scene.layout(2), nullptr);
}

// Canvas 2 is visited as a child of canvas 1 at scale 1, giving 10 by 10, and again as a root of
// its own at 100 / 50 = 2. The later pass overwrites the computed layout on the entity, while each
// draw command keeps the rectangle of its own pass.
TEST(UiLayout, NestedCanvasIsLaidOutTwice) {
    UiScene scene;
    scene.canvas(1, canvas_of(100, 100));
    UiCanvas inner = canvas_of(50, 50);  // scale 2 as a root
    inner.sorting_order = 1;
    scene.canvas(2, inner, sized(10, 10));
    scene.reg.set_parent(id(2), id(1));
    scene.add(2, UiVisual{});
    scene.prepare();
    EXPECT_EQ(scene.drawn_entities(), (std::vector<std::uint64_t>{2, 2}));
    EXPECT_FLOAT_EQ(scene.layout(2)->scale, 2.0f);
    expect_rect(scene.rect(2), {0, 0, 100, 100});
    expect_rect(scene.ui.draw_commands[0].layout.rect, {0, 0, 10, 10});
}

TEST(UiLayout, CyclesAndDeepTreesTerminate) {
    UiScene scene;
    scene.canvas(1, canvas_of(100, 100));
    scene.element(10, 11);
    scene.element(11, 10);
    scene.element(12, 1);
    scene.reg.set_parent(id(10), id(12));  // 12 -> 10 -> 11 -> 10 ...
    std::uint64_t parent = 1;
    // Chains 300 elements below the canvas, where 1000 + n sits at depth n. Depth 256 is the last
    // one laid out, so 1256 has a layout and 1257 has none, which bounds the recursion.
    for (std::uint64_t depth = 1; depth <= 300; ++depth) {
        scene.element(1000 + depth, parent);
        parent = 1000 + depth;
    }
    scene.prepare();
    EXPECT_NE(scene.layout(11), nullptr);
    EXPECT_NE(scene.layout(1256), nullptr);
    EXPECT_EQ(scene.layout(1257), nullptr);
}

// Opacity multiplies the background alpha, 0.8 * 0.5 = 0.4, but not the border, whose alpha is
// border_opacity alone. Border width and corner radius double with the canvas scale of 2.
TEST(UiLayout, VisualCommandCarriesScaledBorderAndOpacity) {
    UiScene scene;
    scene.canvas(1, canvas_of(50, 50));
    UiVisual visual;
    visual.background_color = {0.2f, 0.4f, 0.6f, 0.8f};
    visual.border_color = {1, 0, 0};
    visual.border_opacity = 0.5f;
    visual.border_width = 2;
    visual.corner_radius = 3;
    visual.opacity = 0.5f;
    scene.add(1, visual);
    UiImage image;
    image.asset_id = StableAssetId{99};
    image.fit = 2;
    image.tint = {1, 1, 1, 0.25f};
    scene.add(1, image);
    scene.prepare();
    // An assertion rather than an expectation, because the lines below index both commands. The
    // visual is emitted before the image, so the image is painted over the background.
    ASSERT_EQ(scene.ui.draw_commands.size(), 2u);
    const UiDrawCommand& v = scene.ui.draw_commands[0];
    EXPECT_EQ(v.kind, 0);
    EXPECT_FLOAT_EQ(v.color[3], 0.4f);
    EXPECT_EQ(v.border_color, (Rgba{1, 0, 0, 0.5f}));
    EXPECT_FLOAT_EQ(v.border_width, 4);
    EXPECT_FLOAT_EQ(v.corner_radius, 6);
    const UiDrawCommand& i = scene.ui.draw_commands[1];
    EXPECT_EQ(i.kind, 1);
    EXPECT_EQ(i.asset_id, 99u);
    EXPECT_EQ(i.fit, 2u);
    EXPECT_EQ(i.color[3], 0.25f);
    EXPECT_EQ(i.border_width, 0.0f);
}

TEST(UiLayout, ClearForgetsUiStateButKeepsCapabilities) {
    UiScene scene;
    scene.canvas(1, canvas_of(100, 100));
    scene.button(10, 1, {0, 0, 10, 10}, "go");
    scene.ui.set_input_capabilities(scene.reg, true, false);
    scene.prepare();
    ASSERT_TRUE(scene.ui.pointer_down(scene.reg, 5, 5, 1));
    // Read after the press, since a press can change tints and raise the revision itself. The
    // check below then counts only the step made by clear().
    const std::uint64_t revision = scene.ui.revision;
    scene.ui.clear(scene.reg);
    EXPECT_TRUE(scene.ui.draw_commands.empty());
    EXPECT_TRUE(scene.ui.pointer_captures.empty());
    EXPECT_EQ(scene.layout(10), nullptr);
    EXPECT_EQ(scene.reg.try_get<RuntimeUiInteraction>(id(10)), nullptr);
    EXPECT_TRUE(scene.ui.dirty);
    EXPECT_TRUE(scene.ui.direct_touch_available);
    EXPECT_EQ(scene.ui.revision, revision + 1);
    // Clearing removes computed layouts and interaction state, not the authored components, so the
    // canvas is still there for the next prepare() to build from.
    EXPECT_TRUE(scene.ui.has_canvas(scene.reg));
}

}  // namespace
}  // namespace tovel
