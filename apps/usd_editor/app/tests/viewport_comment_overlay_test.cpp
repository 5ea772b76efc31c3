// The comment overlay over a stand-in pane, its markers set by hand as the
// viewport reports them: however the reports come (the open card's anchor
// missing from one, then back at another place), the card ends where its
// last marker puts it and the overlay takes clicks only on its pins and card.

#include <QApplication>
#include <QPropertyAnimation>
#include <QWindow>

#include "apps/usd_editor/app/comments/viewport_comment_overlay.hpp"
#include "apps/usd_editor/app/tests/window_fixture.hpp"
#include "apps/usd_editor/model/stores/viewport_comment_marker_state.hpp"
#include "apps/usd_editor/viewport/comment_placement.hpp"

namespace tovel::editor {
namespace {

constexpr int kWaitCap = 10'000;

class ViewportCommentOverlayTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        pane_ = std::make_unique<QWidget>();
        pane_->resize(800, 600);
        slot_ = new QWidget(pane_.get());
        slot_->setGeometry(pane_->rect());
        slot_->hide();
        overlay_ = new ViewportCommentOverlay(*view_, *slot_);
        pane_->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        pane_.reset();
        WindowFixture::TearDown();
    }
    // One comment, "Needs grass", on the ground, with comments shown.
    void commentOnGround() {
        ProjectWorkspaceComment ground;
        ground.id = "g";
        ground.anchorKind = "entity";
        ground.anchorPath = "/World/Ground";
        ground.body = "Needs grass";
        model_->setWorkspaceComments({ground});
        model_->setShowViewportComments(true);
    }
    void report(std::vector<EditorReviewCommentMarker> markers) {
        model_->session().viewportCommentMarkers().setMarkers(std::move(markers));
    }
    QWidget* card() const { return overlay_->findChild<QWidget*>(QStringLiteral("viewportCommentCard")); }
    QRect cardTarget(const EditorReviewCommentMarker& marker) const {
        const QSizeF size(slot_->size());
        const QSizeF box = viewportCommentCardSize(size);
        const QPointF centre = viewportCommentCardPosition(marker, size);
        return QRectF(centre.x() - box.width() / 2, centre.y() - box.height() / 2, box.width(), box.height()).toRect();
    }
    bool moving(const QWidget& widget) const {
        const auto* motion =
            widget.findChild<QPropertyAnimation*>(QStringLiteral("followMarker"), Qt::FindDirectChildrenOnly);
        return motion != nullptr && motion->state() == QAbstractAnimation::Running;
    }
    // Whether a click at `point` of the pane lands on the overlay.
    bool overlayTakes(QPoint point) const {
        QWidget* hit = pane_->childAt(point);
        return hit != nullptr && (hit == slot_ || slot_->isAncestorOf(hit));
    }

    std::unique_ptr<QWidget> pane_;
    QWidget* slot_ = nullptr;
    ViewportCommentOverlay* overlay_ = nullptr;
};

// Reports that come faster than the card can follow, all handled in one turn
// of the event loop: the card is drawn, starts to move, loses its marker (the
// viewport had not placed the new anchor yet), comes back elsewhere at once
// and moves again. It ends at the last place, and the place it left takes no
// clicks from the viewport.
TEST_F(ViewportCommentOverlayTest, TheCardEndsAtItsLastMarkerAndTheSpotItLeftIsTheViewports) {
    commentOnGround();
    view_->tapViewportCommentPin("/World/Crate");
    const EditorReviewCommentMarker pin{"/World/Ground", 0.3, 0.7, 1, false};
    const EditorReviewCommentMarker left{"/World/Crate", 0.2, 0.3, 0, true};
    const EditorReviewCommentMarker right{"/World/Crate", 0.8, 0.3, 0, true};

    report({left, pin});
    ASSERT_NE(card(), nullptr);
    ASSERT_TRUE(card()->isVisible());
    ASSERT_EQ(card()->geometry(), cardTarget(left));
    report({right, pin});
    ASSERT_TRUE(moving(*card()));
    report({pin});
    EXPECT_FALSE(card()->isVisible());
    report({left, pin});
    report({right, pin});

    ASSERT_TRUE(QTest::qWaitFor([&] { return card()->isVisible() && !moving(*card()); }, kWaitCap));
    EXPECT_EQ(card()->geometry(), cardTarget(right));
    const QPoint leftSpot = cardTarget(left).center();  // clear of the pin too
    ASSERT_FALSE(cardTarget(right).contains(leftSpot));
    EXPECT_FALSE(overlayTakes(leftSpot));
    EXPECT_TRUE(overlayTakes(cardTarget(right).center()));

    // With nothing left to show the overlay takes no click at all.
    report({});
    EXPECT_FALSE(overlayTakes(cardTarget(right).center()));
    EXPECT_FALSE(slot_->isVisible());
}

// A pin's bubble is interactive glass: already grown to its preview, it
// brightens once the pointer is over it and dims again when the pointer
// leaves. The author's avatar sits on it.
TEST_F(ViewportCommentOverlayTest, APinsGlassBrightensUnderThePointer) {
    commentOnGround();
    report({{"/World/Ground", 0.3, 0.7, 0, false}});
    auto* pin = overlay_->findChild<QWidget*>(QStringLiteral("viewportCommentPin"));
    ASSERT_NE(pin, nullptr);
    ASSERT_TRUE(pin->isVisible());
    // The author's avatar: 24 points at (2, 2) in the compact bubble, 22 at
    // (5, 5) in the preview.
    auto* avatar = pin->findChild<QWidget*>(QStringLiteral("viewportCommentAvatar"));
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->geometry(), QRect(2, 2, 24, 24));
    view_->hoverViewportCommentPin("/World/Ground");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pin->width() > 28 && !moving(*pin); }, kWaitCap));
    EXPECT_EQ(avatar->geometry(), QRect(5, 5, 22, 22));
    // Glass only: right of the text column, inside the outline.
    const auto glass = [&] {
        const QPoint at = pin->mapTo(pane_.get(), QPoint(pin->width() - 4, pin->height() / 2));
        return pane_->grab(QRect(at, QSize(1, 1))).toImage().pixelColor(0, 0).lightnessF();
    };
    const double resting = glass();

    QTest::mouseMove(pane_.get(), pin->mapTo(pane_.get(), pin->rect().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return glass() > resting + 0.01; }, kWaitCap));
    EXPECT_EQ(view_->state().hoveredViewportCommentPath, "/World/Ground");
    EXPECT_TRUE(pin->underMouse());

    // Left, and still at its preview size until its collapse begins.
    QTest::mouseMove(pane_.get(), QPoint(2, 2));
    EXPECT_FALSE(pin->underMouse());
    EXPECT_LT(glass(), resting + 0.01);
}

// Only the rounded bubble is the pin's: a corner of its square, outside the
// rounding, neither hovers nor opens it and goes to the viewport below, in
// the compact bubble and in the grown preview alike. Real pointer events
// through the window, so the pin is found the way the pointer finds it.
TEST_F(ViewportCommentOverlayTest, APinReactsOnlyInsideItsRoundedBubble) {
    commentOnGround();
    report({{"/World/Ground", 0.3, 0.7, 0, false}});
    auto* pin = overlay_->findChild<QWidget*>(QStringLiteral("viewportCommentPin"));
    ASSERT_NE(pin, nullptr);
    ASSERT_EQ(pin->size(), QSize(28, 28));
    QWindow* window = pane_->windowHandle();
    ASSERT_NE(window, nullptr);
    const auto at = [&](QPoint local) { return pin->mapTo(pane_.get(), local); };

    // The compact bubble is a circle of radius 14: (3, 3) lies outside it.
    QTest::mouseMove(window, at(QPoint(3, 3)));
    EXPECT_FALSE(pin->underMouse());
    EXPECT_FALSE(view_->state().hoveredViewportCommentPath.has_value());
    EXPECT_FALSE(overlayTakes(at(QPoint(3, 3))));
    QTest::mouseClick(window, Qt::LeftButton, {}, at(QPoint(3, 3)));
    EXPECT_FALSE(view_->state().activeViewportCommentPath.has_value());

    QTest::mouseMove(window, at(QPoint(6, 6)));
    EXPECT_TRUE(pin->underMouse());
    EXPECT_EQ(view_->state().hoveredViewportCommentPath, "/World/Ground");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pin->width() > 28 && !moving(*pin); }, kWaitCap));

    // The grown bubble keeps its corners of radius 14.
    const QPoint corner(pin->width() - 3, pin->height() - 3);
    QTest::mouseMove(window, at(corner));
    EXPECT_FALSE(pin->underMouse());
    EXPECT_FALSE(overlayTakes(at(corner)));
    QTest::mouseClick(window, Qt::LeftButton, {}, at(corner));
    EXPECT_FALSE(view_->state().activeViewportCommentPath.has_value());

    const QPoint inside(pin->width() - 7, pin->height() - 7);
    QTest::mouseMove(window, at(inside));
    EXPECT_TRUE(pin->underMouse());
    QTest::mouseClick(window, Qt::LeftButton, {}, at(inside));
    EXPECT_EQ(view_->state().activeViewportCommentPath, "/World/Ground");
}

}  // namespace
}  // namespace tovel::editor
