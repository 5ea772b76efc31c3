// Input reaching the real host view through QTest and Qt events, read back
// as the exact lines the stand-in viewport receives.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QUuid>
#include <QtTest/QtTest>

#include "apps/usd_editor/viewport/tests/host_view_fixture.hpp"
#include "apps/usd_editor/viewport/viewport_line_text.hpp"

namespace tovel::editor::test {
namespace {

// Shows a view and throws away the lines of its opening, so the expected lists in the tests hold
// only what the input caused.
class ViewportInput : public HostViewFixture {
protected:
    void SetUp() override {
        show();
        takeLines();
    }
};

TEST_F(ViewportInput, PressDragAndReleaseSendPointerLinesClampedToTheView) {
    // Pointer lines carry x, y, button and modifiers. The buttons are 0 for left, 1 for middle and
    // 2 for right; the modifiers add up from Shift 1, Control 2, Alt 4 and Meta 8, so the release
    // below with Control and Alt sends 6.
    QTest::mousePress(host, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 20));
    // Built by hand to place the pointer outside the view with a button held. Qt gives a move no
    // button of its own, only the set of held ones. The view is 400 × 300, so (450, -10) is sent
    // as 400.0 and 0.0.
    QMouseEvent drag(QEvent::MouseMove, QPointF(450, -10), host->mapToGlobal(QPointF(450, -10)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(host, &drag);
    // With no button held the line also says 0, so a hover and a left drag look the same apart
    // from the down line before the drag.
    QMouseEvent hover(QEvent::MouseMove, QPointF(7, 8), host->mapToGlobal(QPointF(7, 8)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(host, &hover);
    QMouseEvent rightDrag(QEvent::MouseMove, QPointF(1, 2), host->mapToGlobal(QPointF(1, 2)), Qt::NoButton,
                          Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(host, &rightDrag);
    QTest::mouseRelease(host, Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, QPoint(30, 40));
    QTest::mousePress(host, Qt::MiddleButton, Qt::MetaModifier, QPoint(1, 1));
    EXPECT_EQ(takeLines(), (std::vector<std::string>{"down|10.0|20.0|0|1", "move|400.0|0.0|0|0", "move|7.0|8.0|0|0",
                                                     "move|1.0|2.0|2|0", "up|30.0|40.0|0|6", "down|1.0|1.0|1|8"}));
}

TEST_F(ViewportInput, KeysCarryTheUsKeyCodeAndCleanCharacters) {
    // Key lines carry the direction, the key code, the characters and the modifiers. The code
    // names the physical key, so W is 13 on the press and on the release.
    QTest::keyPress(host, Qt::Key_W);
    QTest::keyRelease(host, Qt::Key_W);
    // QTest presses the modifier key first, which is why this call and the next each give two
    // lines. The bar would split the line, so the character field stays empty and the code 42
    // alone tells the key.
    QTest::keyPress(host, '|', Qt::ShiftModifier);
    QTest::keyPress(host, Qt::Key_S, Qt::ControlModifier);
    // A key without a code of its own is sent as 65535 with no characters, rather than being
    // dropped.
    QTest::keyPress(host, Qt::Key_Launch0);
    // The modifier keys are keys too: Shift 56, Control 59.
    EXPECT_EQ(takeLines(), (std::vector<std::string>{"key|down|13|w|0", "key|up|13|w|0", "key|down|56||1",
                                                     "key|down|42||1", "key|down|59||2", "key|down|1|s|2",
                                                     "key|down|65535||0"}));
}

TEST_F(ViewportInput, PixelDeltaWheelsPanAndMouseWheelsDolly) {
    // Takes both kinds of wheel data: pixel deltas, as trackpads send them, and angle deltas in
    // the steps of a wheel, where one notch is 120.
    const auto scroll = [this](QPoint pixels, QPoint angle) {
        QWheelEvent event(QPointF(5, 5), host->mapToGlobal(QPointF(5, 5)), pixels, angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(host, &event);
    };
    // Pixel deltas become a pan with their values unchanged.
    scroll(QPoint(3, -4), QPoint(0, 0));
    // The angle is multiplied by -0.25, so 120 gives -30.0 and the -240 below gives 60.0.
    scroll(QPoint(0, 0), QPoint(0, 120));   // a notch forward: in
    scroll(QPoint(0, 0), QPoint(0, -240));  // two back: out
    scroll(QPoint(0, 0), QPoint(120, 0));   // sideways: nothing
    EXPECT_EQ(takeLines(),
              (std::vector<std::string>{"gesture|pan|3.0|-4.0", "gesture|zoom|0.0|-30.0", "gesture|zoom|0.0|60.0"}));
}

TEST_F(ViewportInput, GesturesPassTheThresholdAndOnlyDriveTheFreeCamera) {
    const auto send = [this](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(5, 5), QPointF(5, 5),
                                  host->mapToGlobal(QPointF(5, 5)), value, QPointF());
        QApplication::sendEvent(host, &event);
    };
    // The pinch value is multiplied by -180, so 0.05 gives -9.0. It has the same sign rule as the
    // wheel, where moving in is negative.
    send(Qt::ZoomNativeGesture, 0.05);
    send(Qt::RotateNativeGesture, 2.5);
    // A float widened to double is not exactly 0.1, and the line shows all the digits of the
    // double it was given.
    send(Qt::RotateNativeGesture, static_cast<double>(0.1f));
    EXPECT_EQ(takeLines(), (std::vector<std::string>{"gesture|zoom|0.0|-9.0", "gesture|turntable|2.5|0.0",
                                                     "gesture|turntable|0.10000000149011612|0.0"}));
    // A gesture is sent when at least one of its two parts reaches 0.0001. The first call has both
    // below and is dropped; the second has one that reaches it, and then both are sent in full,
    // the small one as 5e-05. An infinite part drops the gesture.
    host->sendCameraGesture("pan", 0.00005, 0.00004);
    host->sendCameraGesture("pan", 0.00005, 0.0001);
    host->sendCameraGesture("pan", std::numeric_limits<double>::infinity(), 1);
    EXPECT_EQ(takeLines(), std::vector<std::string>{"gesture|pan|5e-05|0.0001"});

    RuntimeViewport game = values();
    game.cameraMode = EditorViewportCameraMode::game;
    // The update itself sends a camera line, which is taken away so that the check below sees only
    // what the pinch and the pixel wheel cause.
    game.updateHost(*host);
    takeLines();
    send(Qt::ZoomNativeGesture, 0.05);
    QWheelEvent precise(QPointF(5, 5), host->mapToGlobal(QPointF(5, 5)), QPoint(3, 4), QPoint(0, 0), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(host, &precise);
    EXPECT_TRUE(lines().empty());
}

TEST_F(ViewportInput, TouchesOrbitWithOneFingerAndPanZoomTurnWithTwo) {
    // Created once and kept for the whole process, since Qt registers the device and the test may
    // run more than once. Each touchEvent() below is a temporary that sends its points when its
    // statement ends.
    static QPointingDevice* screen = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
    QTest::touchEvent(host, screen).press(0, QPoint(100, 100));
    QTest::touchEvent(host, screen).move(0, QPoint(110, 100));
    EXPECT_EQ(takeLines(), std::vector<std::string>{"gesture|orbit|10.0|0.0"});
    // The count changes: a new baseline, no gesture.
    QTest::touchEvent(host, screen).move(0, QPoint(110, 100)).press(1, QPoint(160, 101));
    EXPECT_TRUE(lines().empty());
    // The midpoint moves from (135, 100.5) to (140, 99.5), which is the pan of 5 and -1. The
    // distance grows from about 50.01 to 60.01, and the angle goes from about 1.15° to -0.95°, a
    // turn of about -2.1. The last two are not round numbers, so only the start of their lines is
    // compared.
    QTest::touchEvent(host, screen).move(0, QPoint(110, 100)).move(1, QPoint(170, 99));
    const auto sent = takeLines();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], "gesture|pan|5.0|-1.0");
    EXPECT_EQ(sent[1].rfind("gesture|zoom|0.0|", 0), 0u);
    EXPECT_EQ(sent[2].rfind("gesture|turntable|-", 0), 0u);  // turning clockwise on screen
    QTest::touchEvent(host, screen).release(0, QPoint(110, 100)).release(1, QPoint(170, 99));
    takeLines();

    // Across the ±180° seam the turn is the short way round.
    QTest::touchEvent(host, screen).press(0, QPoint(200, 100)).press(1, QPoint(150, 101));
    QTest::touchEvent(host, screen).move(0, QPoint(200, 100)).move(1, QPoint(150, 99));
    const auto turned = takeLines();
    ASSERT_FALSE(turned.empty());
    const double before = std::atan2(1.0, -50.0), after = std::atan2(-1.0, -50.0);
    const double expected = (after - before + 2 * std::numbers::pi) * 180.0 / std::numbers::pi;
    // The midpoint moved as well, so the turn is read from the last line. The text must match
    // exactly, which is why the number goes through the same formatter as the viewport lines.
    EXPECT_EQ(turned.back(), "gesture|turntable|" + viewportNumber(expected) + "|0.0");
    EXPECT_LT(expected, 3.0);
}

class ViewportDrops : public HostViewFixture {
protected:
    void SetUp() override {
        RuntimeViewport viewport = values();
        // Only the payload "material" gets bounds of its own, with values that must be cleaned
        // before they fit on a line. Other payloads, such as "mesh", get default bounds.
        viewport.dropBoundsForPayload = [](const std::string& payload) {
            EditorViewportDropBounds bounds;
            if (payload == "material") {
                bounds.center = {1, 2, 3};
                // The NaN must not reach the viewport: the line carries 0.75 in its place, while
                // the valid sizes beside it are kept.
                bounds.dimensions = {1, std::nan(""), 2};
                bounds.assetId = 7;
                bounds.contentHash = 9;
                bounds.contentURL = "http://x/a|b\nc";
                bounds.targetOnly = true;
            }
            return bounds;
        };
        show(viewport);
        takeLines();
    }

    // Sends one drag event straight to the view, without a real drag. The event only points to the
    // data, which is enough because sendEvent() returns after the view has handled it.
    void drag(QEvent::Type type, const std::string& text, QPointF at) {
        QMimeData data;
        data.setText(QString::fromStdString(text));
        if (type == QEvent::DragEnter) {
            QDragEnterEvent event(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(host, &event);
        } else if (type == QEvent::DragMove) {
            QDragMoveEvent event(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(host, &event);
        } else {
            QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(host, &event);
        }
    }
};

TEST_F(ViewportDrops, HoversAreSpacedEightMillisecondsApartAndCarryCleanBounds) {
    // The first hover goes out at once. The move at 5 ms is dropped, not delayed, and the one at 8
    // ms is sent, counted from the last hover that was sent.
    drag(QEvent::DragEnter, "material", QPointF(10, 20));
    clock.advance(5'000'000);
    drag(QEvent::DragMove, "material", QPointF(11, 20));
    clock.advance(3'000'000);
    drag(QEvent::DragMove, "material", QPointF(12, 20));
    // The empty field after the six numbers is where a drop puts its request id; a hover has none.
    // The bar and the line break in the address have become spaces.
    const std::string bounds = "|1.0|2.0|3.0|1.0|0.75|2.0||7|9|http://x/a b c|1";
    EXPECT_EQ(takeLines(), (std::vector<std::string>{"drop-hover|10.0|20.0" + bounds, "drop-hover|12.0|20.0" + bounds}));
    QDragLeaveEvent leave;
    QApplication::sendEvent(host, &leave);
    EXPECT_EQ(takeLines(), std::vector<std::string>{"drop-clear"});
}

TEST_F(ViewportDrops, ADropAnsweredByItsRequestIdIsCommitted) {
    drag(QEvent::DragEnter, "mesh", QPointF(10, 20));
    // No time passes after the enter, yet the drop sends its own hover line: the spacing must not
    // hold it back, because its answer decides where the object lands.
    drag(QEvent::Drop, "mesh", QPointF(15, 25));
    const auto sent = takeLines();
    ASSERT_EQ(sent.size(), 2u);
    const std::string prefix = "drop-hover|15.0|25.0|0.0|0.0|0.0|0.75|0.75|0.75|";
    ASSERT_EQ(sent[1].rfind(prefix, 0), 0u) << sent[1];
    // A UUID written without braces has 36 characters. The next checks ask for upper case and for
    // text that parses as a UUID.
    const std::string requestId = sent[1].substr(prefix.size(), 36);
    EXPECT_EQ(QString::fromStdString(requestId).toUpper().toStdString(), requestId);
    EXPECT_FALSE(QUuid::fromString(QString::fromStdString(requestId)).isNull());

    // An answer with a different id belongs to some other question, so the drop keeps waiting.
    host->handleClientOutput("{\"type\":\"dropTarget\",\"requestId\":\"other\",\"valid\":true,\"parentPath\":\"/X\"}\n");
    EXPECT_TRUE(drops.empty());
    // The matching answer ends the wait: the commit line is sent and the callback gets the payload
    // with this placement. An empty surface position does not make the placement invalid.
    host->handleClientOutput("{\"type\":\"dropTarget\",\"requestId\":\"" + requestId +
                             "\",\"valid\":true,\"entityPath\":\"/World/Box\",\"parentPath\":\"/World\","
                             "\"translation\":[1,2,3],\"surfacePosition\":[],\"surfaceNormal\":[0,1,0]}\n");
    EXPECT_EQ(takeLines(), std::vector<std::string>{"drop-commit"});
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].first, "mesh");
    EXPECT_TRUE(drops[0].second.valid);
    EXPECT_EQ(drops[0].second.translation, (std::vector<double>{1, 2, 3}));
    scheduler.advance(1'000'000'000);  // the fallback was cancelled
    EXPECT_EQ(drops.size(), 1u);
    EXPECT_TRUE(lines().empty());
}

TEST_F(ViewportDrops, ADropWithoutAnAnswerFallsBackAfterThirtyFiveHundredthsOfASecond) {
    drag(QEvent::DragEnter, "mesh", QPointF(10, 20));
    drag(QEvent::Drop, "mesh", QPointF(15, 25));
    takeLines();
    // The wait ends at 350 ms: nothing at 349, the fallback by 351. The preview is then cleared
    // instead of committed, but the drop is still reported, with the empty placement under /World,
    // so the user's object is not lost.
    scheduler.advance(349'000'000);
    EXPECT_TRUE(drops.empty());
    scheduler.advance(2'000'000);
    EXPECT_EQ(takeLines(), std::vector<std::string>{"drop-clear"});
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].second, EditorViewportDropPlacement::empty());
    EXPECT_EQ(drops[0].second.parentPath, "/World");
}

// A busy viewport answers the hovers of the drag late, after the drop: the
// placement of a point the pointer passed over is not the drop's.
TEST_F(ViewportDrops, ALateAnswerToAHoverIsNotTheDropsPlacement) {
    drag(QEvent::DragEnter, "mesh", QPointF(10, 20));
    drag(QEvent::Drop, "mesh", QPointF(15, 25));
    takeLines();
    // An empty request id is what the hovers carried, so this valid answer must not be taken for
    // the drop's. The wait goes on and ends in the fallback as if no answer had come.
    host->handleClientOutput("{\"type\":\"dropTarget\",\"requestId\":\"\",\"valid\":true,"
                             "\"parentPath\":\"/World/Crate\",\"translation\":[9,9,9]}\n");
    EXPECT_TRUE(drops.empty());
    scheduler.advance(351'000'000);
    EXPECT_EQ(takeLines(), std::vector<std::string>{"drop-clear"});
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].second, EditorViewportDropPlacement::empty());
}

TEST_F(ViewportDrops, DragsWithoutPlainTextAreRefused) {
    QMimeData data;
    // A dragged file offers a list of URLs and no text/plain format, so it cannot name a payload.
    data.setUrls({QUrl::fromLocalFile("/tmp/a.png")});
    QDragEnterEvent event(QPoint(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(host, &event);
    // Qt sends no moves or drop to a widget that leaves the enter event unaccepted, so refusing
    // here ends the whole drag for this view.
    EXPECT_FALSE(event.isAccepted());
    EXPECT_TRUE(lines().empty());
}

}  // namespace
}  // namespace tovel::editor::test
