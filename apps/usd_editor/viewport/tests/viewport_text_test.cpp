// The small pure pieces of the viewport host: key codes and modifier bits,
// field cleaning, marker text, JSON line decoding, the output hand-over,
// sparse diagnostics, frame admission, banner texts, drop routes and the
// runtime's listening address.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <Qt>

#include "apps/usd_editor/viewport/frame_admission.hpp"
#include "apps/usd_editor/viewport/frame_stream_watch.hpp"
#include "apps/usd_editor/viewport/history_preview_text.hpp"
#include "apps/usd_editor/viewport/review_comment_markers.hpp"
#include "apps/usd_editor/viewport/viewport_client_line.hpp"
#include "apps/usd_editor/viewport/viewport_client_output_accumulator.hpp"
#include "apps/usd_editor/viewport/viewport_diagnostics.hpp"
#include "apps/usd_editor/viewport/viewport_drop_route.hpp"
#include "apps/usd_editor/viewport/viewport_key_code.hpp"
#include "apps/usd_editor/viewport/viewport_line_text.hpp"
#include "apps/usd_editor/viewport/viewport_modifier_bits.hpp"
#include "apps/usd_editor/viewport/viewport_runtime_address.hpp"

namespace tovel::editor {
namespace {

TEST(ViewportRuntimeAddress, PortZeroIsAFreeLoopbackPortAndAnyOtherStands) {
    struct Row {
        const char* configured;
        bool picked;  // a free port in place of the configured one
    };
    const Row rows[] = {
        {"127.0.0.1:0", true},       {"localhost:0", true},           {"127.0.0.1:6000", false},
        {"127.0.0.1:50052", false},  {"viewport.example:0", false},    {"[::1]:0", false},
        {"127.0.0.1:00", false},     {"no-port", false},
    };
    for (const Row& row : rows) {
        const std::optional<std::string> address = viewportRuntimeAddress(row.configured);
        ASSERT_TRUE(address.has_value()) << row.configured;
        // Rows that are not picked must return the very text they were given, even "no-port", so a
        // malformed address is passed on here and not refused.
        if (!row.picked) {
            EXPECT_EQ(*address, row.configured);
            continue;
        }
        // rfind with position 0 is a starts-with check, so "localhost:0" too must come back in
        // numeric form. The prefix is 10 characters long, which makes substr(10) the port; the
        // ASSERT stops the test before stoi could meet some other text.
        ASSERT_EQ(address->rfind("127.0.0.1:", 0), 0u) << *address;
        EXPECT_GT(std::stoi(address->substr(10)), 0) << *address;
    }
}

// A symbol typed with Shift shares the code of its key: Key_1 and Key_Exclam both give 18, Key_0
// and Key_ParenRight both give 29. A is code 0, so 0 cannot mean "no key"; keys without a code
// give 65535, the largest 16-bit value.
TEST(ViewportKeyCode, MapsQtKeysToTheUsLayoutKeyThatMakesThem) {
    struct Case {
        int key;
        std::uint16_t code;
    };
    for (const Case& c : {Case{Qt::Key_A, 0}, Case{Qt::Key_W, 13}, Case{Qt::Key_1, 18}, Case{Qt::Key_Exclam, 18},
                          Case{Qt::Key_0, 29}, Case{Qt::Key_ParenRight, 29}, Case{Qt::Key_Backslash, 42},
                          Case{Qt::Key_Bar, 42}, Case{Qt::Key_Return, 36}, Case{Qt::Key_Enter, 36},
                          Case{Qt::Key_Tab, 48}, Case{Qt::Key_Space, 49}, Case{Qt::Key_Backspace, 51},
                          Case{Qt::Key_Escape, 53}, Case{Qt::Key_Delete, 117}, Case{Qt::Key_Left, 123},
                          Case{Qt::Key_Right, 124}, Case{Qt::Key_Down, 125}, Case{Qt::Key_Up, 126},
                          Case{Qt::Key_F1, 122}, Case{Qt::Key_F20, 90}, Case{Qt::Key_Shift, 56},
                          Case{Qt::Key_Control, 59}, Case{Qt::Key_Alt, 58}, Case{Qt::Key_Meta, 55},
                          Case{Qt::Key_Home, 115}, Case{Qt::Key_PageDown, 121}, Case{Qt::Key_QuoteLeft, 50},
                          Case{Qt::Key_Launch0, 65535}, Case{Qt::Key_unknown, 65535}, Case{0, 65535}}) {
        EXPECT_EQ(viewportKeyCode(c.key), c.code) << std::hex << c.key;
    }
}

TEST(ViewportModifierBits, ShiftControlAltSuper) {
    // Each expected value is the sum of two bits: 9 is 8 + 1 for Shift with Meta, 6 is 4 + 2 for
    // Control with Alt. The two pairs share no bit.
    EXPECT_EQ(viewportModifierBits(Qt::ShiftModifier | Qt::MetaModifier), 9u);
    EXPECT_EQ(viewportModifierBits(Qt::ControlModifier | Qt::AltModifier), 6u);
    // Qt modifiers outside those four add nothing, so a key from the number pad carries the same
    // bits as its plain twin.
    EXPECT_EQ(viewportModifierBits(Qt::KeypadModifier | Qt::GroupSwitchModifier), 0u);
}

TEST(ViewportLineText, FieldsNeverCarryBarsOrLineBreaks) {
    // The client's input is one command per line with bars between fields, so a stray bar or line
    // break would shift or split a command. Each one becomes a single space and the rest of the
    // text stays.
    EXPECT_EQ(viewportFieldText("a|b\nc\rd"), "a b c d");
    // Typed characters are dropped where field text would get a space: a lone bar leaves nothing.
    // The control characters 0x1b and 0x7f go the same way.
    EXPECT_EQ(viewportKeyCharacters("|"), "");
    EXPECT_EQ(viewportKeyCharacters("a\x1b\x7f|b"), "ab");
    // A whole number keeps its ".0", and a very small one may use an exponent. The float 0.1f
    // widened to double shows all the digits needed to read the same double back.
    EXPECT_EQ(viewportNumber(640), "640.0");
    EXPECT_EQ(viewportNumber(0.00005), "5e-05");
    EXPECT_EQ(viewportNumber(static_cast<double>(0.1f)), "0.10000000149011612");
}

TEST(ReviewCommentMarkers, BadRecordsAreLeftOutAndTheRestClamped) {
    EXPECT_TRUE(parseReviewCommentMarkers("").empty());
    // Left out are the record with four fields, the one with an empty path, those whose first
    // number is "nan" or "x", and the blank line. A bad record does not end the parse: /B to /E
    // after them are still read.
    const auto markers = parseReviewCommentMarkers(
        "/A|0.5|0.25|3|1\n"
        "/four|0|0|1\n"
        "|0|0|1|1\n"
        "/nan|nan|0|1|1\n"
        "/word|x|0|1|1\n"
        "\n"
        "/B|1.7|-0.2|-4|TRUE|extra|more\n"
        "/C|inf|-inf|99999999999999999999|true\n"
        "/D|0|0||0\n"
        "/E|1e400|0|2.5|yes\n");
    // Positions are clamped to 0 to 1, so 1.7, inf and the overflowing 1e400 give 1.0, while -0.2
    // and -inf give 0.0. A count that is negative, too large, empty or fractional becomes 0. Of
    // the flags, "1" and "true" are true, but "TRUE" and "yes" are not. Fields past the fifth are
    // ignored, as /B shows.
    const std::vector<EditorReviewCommentMarker> expected{
        {"/A", 0.5, 0.25, 3, true}, {"/B", 1.0, 0.0, 0, false}, {"/C", 1.0, 0.0, 0, true},
        {"/D", 0.0, 0.0, 0, false}, {"/E", 1.0, 0.0, 0, false}};
    EXPECT_EQ(markers, expected);
}

TEST(ViewportClientLine, DecodesKnownFieldsAndRefusesWrongTypes) {
    // The frame index is the largest 64-bit value, which a detour through double would round.
    // "severity" is no known field and must not make the line fail.
    const auto frame = ViewportClientLine::decode(
        R"({"type":"frame","frameIndex":18446744073709551615,"surfaceId":7,"widthPx":2,"heightPx":3,"scaleFactor":2,"pixelFormat":"bgra8","simulationCommandSerial":1,"severity":3})");
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->frameIndex, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(frame->surfaceId, 7u);
    EXPECT_EQ(frame->scaleFactor, 2.0);
    // A field missing from the line stays an empty optional, so a caller can tell it from an empty
    // text.
    EXPECT_FALSE(frame->message);

    // An explicit null counts as a missing field, not as a wrong type.
    const auto nulls = ViewportClientLine::decode(R"({"type":"dropTarget","parentPath":null,"valid":true})");
    ASSERT_TRUE(nulls);
    EXPECT_FALSE(nulls->parentPath);

    // 4294967296 is one more than 32 bits hold and must be refused, not wrapped to 0. The line of
    // type "x" fails because field types are checked whatever the line's type is, and the last one
    // because the byte 0xff is not valid UTF-8.
    for (const char* bad : {"", "not json", "[1]", R"({"frameIndex":1})", R"({"type":3})",
                            R"({"type":"frame","surfaceId":4294967296})", R"({"type":"frame","surfaceId":-1})",
                            R"({"type":"frame","surfaceId":1.5})", R"({"type":"selection","entityPaths":["a",1]})",
                            R"({"type":"dropTarget","valid":"true"})", R"({"type":"x","values":"1"})",
                            "{\"type\":\"status\",\"message\":\"\xff\"}"}) {
        EXPECT_FALSE(ViewportClientLine::decode(bad)) << bad;
    }
}

TEST(ViewportClientOutputAccumulator, OneDeliveryPerBurstInOrder) {
    ViewportClientOutputAccumulator accumulator;
    // True tells the caller to schedule a delivery. Until take() collects the text, further
    // appends return false, since the delivery already due will carry them.
    EXPECT_TRUE(accumulator.append("a"));
    EXPECT_FALSE(accumulator.append("b"));
    EXPECT_FALSE(accumulator.append("c"));
    EXPECT_EQ(accumulator.take(), "abc");
    EXPECT_TRUE(accumulator.append("d"));
    // A delivery scheduled for "d" may still run after clear(); it then finds an empty string, and
    // the next append asks for a new delivery.
    accumulator.clear();
    EXPECT_EQ(accumulator.take(), "");
    EXPECT_TRUE(accumulator.append("e"));
}

// Of 240 counts the first 10 are shown, then numbers 120 and 240, which makes 12.
TEST(ViewportDiagnostics, FirstUpToTheLimitThenEveryHundredTwentieth) {
    ViewportDiagnostics diagnostics;
    int logged = 0;
    for (int i = 1; i <= 240; ++i) {
        const bool shown = diagnostics.count("surface-lookup", 10);
        logged += shown ? 1 : 0;
        if (i == 11 || i == 119) {
            EXPECT_FALSE(shown) << i;
        }
        if (i == 120 || i == 240) {
            EXPECT_TRUE(shown) << i;
        }
    }
    EXPECT_EQ(logged, 12);
    // Counts are kept per name, and a name that was never counted reads 0.
    EXPECT_EQ(diagnostics.occurrences("decode"), 0);
}

TEST(FrameAdmission, TwoWaitingCopiesAtMostWrittenOffAfterTwoSeconds) {
    FrameAdmission admission;
    EXPECT_TRUE(admission.admit(0));
    EXPECT_TRUE(admission.admit(1));
    // Two copies are waiting, so the third is refused, and the write-off time runs from this first
    // refusal. The refusal exactly at the limit does not restart it; one nanosecond later the two
    // old copies are written off and the new one is admitted, leaving 1 waiting.
    EXPECT_FALSE(admission.admit(100));  // refusal noted at 100
    EXPECT_FALSE(admission.admit(100 + FrameAdmission::kWriteOffNanoseconds));
    EXPECT_TRUE(admission.admit(101 + FrameAdmission::kWriteOffNanoseconds));
    EXPECT_EQ(admission.waiting(), 1);
    admission.painted();
    EXPECT_EQ(admission.waiting(), 0);
    // A release with nothing waiting must leave the count at 0; a negative count would let more
    // than two copies in later.
    admission.release();
    EXPECT_EQ(admission.waiting(), 0);
}

TEST(HistoryPreviewText, GenericSummariesGetAGeneratedTitle) {
    ProjectWorkspaceRevision revision;
    // The summary is trimmed before it is compared, so the line breaks around the generic text do
    // not hide it. One changed file gives the plain title, two give the count.
    revision.summary = " \nTovel workspace edit\n";
    revision.changedFileCount = 1;
    EXPECT_EQ(historyPreviewTitle(revision), "Scene updated");
    revision.changedFileCount = 2;
    EXPECT_EQ(historyPreviewTitle(revision), "Updated 2 project files");
    revision.summary = "Workspace revision";
    EXPECT_EQ(historyPreviewTitle(revision), "Updated 2 project files");
    revision.summary = "  Moved the tree ";
    EXPECT_EQ(historyPreviewTitle(revision), "Moved the tree");
}

TEST(HistoryPreviewText, MetadataLeavesOutWhatCannotBeRead) {
    ProjectWorkspaceRevision revision;
    EXPECT_EQ(historyPreviewMetadata(revision), "Read-only");
    revision.author = "ann";
    EXPECT_EQ(historyPreviewMetadata(revision), "ann \u00B7 Read-only");
    // Each text fails for its own reason: a leading space, no finite number, a number out of
    // range, a date without a time, a point without digits, or a time without a zone. The metadata
    // then drops the date and keeps the rest.
    for (const char* unreadable : {" 1700000000", "nan", "inf", "1e300", "-1e20", "2024-01-02", "yesterday",
                                   "2024-01-02T03:04:05.Z", "2024-01-02T03:04:05"}) {
        revision.createdAt = unreadable;
        EXPECT_EQ(historyPreviewMetadata(revision), "ann \u00B7 Read-only") << unreadable;
    }
    for (const char* readable : {"1700000000", "1700000000000", "2024-01-02T03:04:05Z", "2024-01-02T03:04:05+02:00",
                                 "2024-01-02T03:04:05.5Z"}) {
        revision.createdAt = readable;
        const std::string metadata = historyPreviewMetadata(revision);
        EXPECT_NE(metadata, "ann \u00B7 Read-only") << readable;
        // Only the ending is compared, so the wording of the date itself is left open.
        EXPECT_EQ(metadata.substr(metadata.size() - std::string(" \u00B7 ann \u00B7 Read-only").size()),
                  " \u00B7 ann \u00B7 Read-only");
    }
    // The larger number is the same moment in milliseconds, so both must give the same text.
    revision.createdAt = "1700000000000";
    const std::string milliseconds = historyPreviewMetadata(revision);
    revision.createdAt = "1700000000";
    EXPECT_EQ(historyPreviewMetadata(revision), milliseconds);
}

// Seconds of wall time and of the runtime's processor time, per watchdog
// sample; the stream counts as stalled 5 s after its last frame unless the
// runtime kept working meanwhile, and after 60 s without a frame regardless.
TEST(FrameStreamWatch, ALiveButSlowRuntimeIsNoStallAHungOneIs) {
    constexpr std::uint64_t s = 1'000'000'000;
    struct Case {
        const char* name;
        double processorPerSecond;  // processor seconds the runtime uses per wall second
        std::uint64_t checkedAt;
        bool stalled;
    };
    // At 0.05 the runtime uses only 0.3 s of processor time in 6 s, too little to count as
    // working. A rate of 1.5 is possible because processor time adds up over threads; it excuses
    // 30 s without a frame but not 61 s.
    for (const Case& c : {Case{"hung, 4.9 s after the frame", 0.0, 4, false},
                          Case{"hung, 6 s after the frame", 0.0, 6, true},
                          Case{"barely working", 0.05, 6, true},
                          Case{"drawing a long frame", 1.5, 30, false},
                          Case{"drawing but never finishing", 1.5, 61, true}}) {
        FrameStreamWatch watch;
        watch.frameArrived(10 * s);
        for (std::uint64_t t = 0; t <= c.checkedAt; ++t) {
            watch.sample(10 * s + t * s, static_cast<std::uint64_t>(c.processorPerSecond * static_cast<double>(t * s)));
        }
        EXPECT_EQ(watch.stalled(10 * s + c.checkedAt * s), c.stalled) << c.name;
    }
    FrameStreamWatch unread;
    unread.frameArrived(0);
    for (std::uint64_t t = 0; t <= 6; ++t) unread.sample(t * s, std::nullopt);
    EXPECT_TRUE(unread.stalled(6 * s)) << "without the runtime's processor time only frames count";
    FrameStreamWatch noFrame;
    // Even 100 s is no stall here, because the watch measures from a frame and none has arrived.
    noFrame.sample(0, 0);
    EXPECT_FALSE(noFrame.stalled(100 * s)) << "the no-first-frame rule is the host's own";
}

TEST(ViewportDropRoute, MaterialsNeedAnObjectEverythingElseFallsBackToTheDefaultParent) {
    EditorViewportDropBounds material;
    material.targetOnly = true;
    EditorViewportDropPlacement placement;
    EXPECT_EQ(routeViewportDrop(material, placement, "/World").status, "Drop the material onto an editable object");
    EXPECT_EQ(routeViewportDrop(material, placement, "/World").target, "");
    // An empty parentPath beside a filled entityPath separates the two routes: the material goes
    // to the entity itself, the mesh to the default parent.
    placement.valid = true;
    placement.entityPath = "/World/Box";
    placement.parentPath = "";
    placement.translation = {1, 2, 3};
    const auto onObject = routeViewportDrop(material, placement, "/World");
    EXPECT_EQ(onObject.target, "/World/Box");
    EXPECT_TRUE(onObject.selectTarget);

    const EditorViewportDropBounds mesh;
    const auto underDefault = routeViewportDrop(mesh, placement, "/World/Default");
    EXPECT_EQ(underDefault.target, "/World/Default");
    EXPECT_EQ(underDefault.initialTranslation, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(underDefault.placedNotice, "");
    // No drop point (no surface there, or no answer in time): the parent's
    // origin, with no translation made up, and a status that says so.
    placement.valid = false;
    const auto noPoint = routeViewportDrop(mesh, placement, "/World/Default");
    EXPECT_EQ(noPoint.target, "/World/Default");
    EXPECT_FALSE(noPoint.initialTranslation);
    EXPECT_EQ(noPoint.status, "");
    EXPECT_EQ(noPoint.placedNotice, "The viewport gave no drop point: placed at the origin of /World/Default");
    // A parent named by the placement wins over the default one, and the mesh goes to that parent,
    // not to the entity that was hit.
    placement.valid = true;
    placement.parentPath = "/World/Shelf";
    EXPECT_EQ(routeViewportDrop(mesh, placement, "/World/Default").target, "/World/Shelf");
}

}  // namespace
}  // namespace tovel::editor
