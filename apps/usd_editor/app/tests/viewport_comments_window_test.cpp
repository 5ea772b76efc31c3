// Review comments in the real editor window on a copy of Garden served by
// the real project server: the comment tool's pick opens the object's card,
// the composer posts, and resolve, reopen and delete go through the server,
// each row following the server's reply; another object's comment brings
// its pin. The viewport's own projection is not under test: the markers it
// would report are set on the marker store.

#include <algorithm>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QVariantAnimation>
#include <QPushButton>
#include <QToolButton>

#include "apps/usd_editor/app/comments/viewport_comment_overlay.hpp"
#include "apps/usd_editor/app/editor_dialogs.hpp"
#include "apps/usd_editor/app/tests/editor_window_fixture.hpp"
#include "apps/usd_editor/app/window/content_view.hpp"
#include "apps/usd_editor/model/stores/viewport_comment_marker_state.hpp"
#include "apps/usd_editor/viewport/comment_placement.hpp"
#include "apps/usd_editor/viewport/game_view_pane.hpp"

namespace tovel::editor {
namespace {

class AnsweringDialogs final : public EditorDialogs {
public:
    explicit AnsweringDialogs(std::vector<ConfirmRequest>& asked, const bool& answer) : asked_(asked), answer_(answer) {}
    bool confirm(const ConfirmRequest& request) override {
        asked_.push_back(request);
        return answer_;
    }
    std::optional<std::string> promptText(const TextPromptRequest&) override { return std::nullopt; }
    std::vector<std::string> chooseFiles(const FileChooserRequest&) override { return {}; }

private:
    std::vector<ConfirmRequest>& asked_;
    const bool& answer_;
};

class ViewportCommentsWindow : public EditorWindowFixture {
protected:
    void open() {
        reopen(hostedConfiguration());
        window_->setDialogs(std::make_unique<AnsweringDialogs>(asked_, confirmAnswer_));
        window_->resize(1280, 800);
        showAndLoad();
        // The viewport may start before the project has settled; comments
        // need the project open, as the start-up sheet going shows a person.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return model_->initialProjectResolved() && window_->viewportPane().canLaunchViewport(); },
            kChildWaitCap));
    }
    QWidget* card() const { return window_->findChild<QWidget*>(QStringLiteral("viewportCommentCard")); }
    std::vector<QWidget*> rows() const {
        std::vector<QWidget*> shown;
        if (card() == nullptr) return shown;
        for (QWidget* row : card()->findChildren<QWidget*>(QStringLiteral("viewportCommentRow"))) {
            // Rows of an earlier list may still await deletion.
            if (row->isVisibleTo(card())) shown.push_back(row);
        }
        return shown;
    }
    QToolButton* rowButton(const char* name) const {
        const auto found = rows();
        return found.empty() ? nullptr : found.front()->findChild<QToolButton*>(QString::fromLatin1(name));
    }
    // Waits for the running viewport to answer an anchor at `path` with its
    // own projection: one answered after a marker reported by hand would
    // replace it and move the card, so the hand-made one comes after.
    bool viewportReported(const std::string& path) {
        return QTest::qWaitFor(
            [&] {
                for (const EditorReviewCommentMarker& marker : model_->session().viewportCommentMarkers().markers()) {
                    if (marker.path == path) return true;
                }
                return false;
            },
            kChildWaitCap);
    }
    void report(std::vector<EditorReviewCommentMarker> markers) {
        model_->session().viewportCommentMarkers().setMarkers(std::move(markers));
    }

    std::vector<ConfirmRequest> asked_;
    bool confirmAnswer_ = true;
};

TEST_F(ViewportCommentsWindow, AClickedObjectIsCommentedResolvedReopenedAndDeleted) {
    open();
    ContentView& content = window_->contentView();
    content.setViewportCommentToolActive(true);
    ASSERT_TRUE(content.state().viewportCommentToolActive);
    EXPECT_EQ(model_->status(), "Click a scene object to comment");
    GameViewPane& pane = window_->viewportPane();
    EXPECT_TRUE(pane.runtimeViewport().commentToolActive);

    // The viewport's pick, as it reports one: "/World" is no object.
    pane.runtimeViewport().onSelection({"/World"});
    EXPECT_EQ(model_->status(), "No object under cursor");
    pane.runtimeViewport().onSelection({"", " /World/Crate "});
    EXPECT_EQ(model_->status(), "Commenting on Crate");
    EXPECT_EQ(content.state().activeViewportCommentPath, "/World/Crate");
    // The open card has its anchor even without comments.
    EXPECT_EQ(pane.runtimeViewport().reviewCommentAnchors,
              (std::vector<EditorReviewCommentAnchor>{{"/World/Crate", 0, true}}));
    ASSERT_TRUE(viewportReported("/World/Crate"));
    report({{"/World/Crate", 0.5, 0.6, 0, true}});
    ASSERT_NE(card(), nullptr);
    ASSERT_TRUE(card()->isVisible());
    EXPECT_EQ(card()->findChild<QLabel*>(QStringLiteral("viewportCommentHeader"))->text(), "Crate");
    EXPECT_TRUE(card()->findChild<QLabel*>(QStringLiteral("viewportCommentEmpty"))->isVisible());

    auto* composer = card()->findChild<QPlainTextEdit*>(QStringLiteral("viewportCommentComposer"));
    auto* add = card()->findChild<QPushButton*>(QStringLiteral("viewportCommentAdd"));
    composer->setFocus();
    QTest::keyClicks(composer, "   ");
    EXPECT_FALSE(add->isEnabled());  // only blanks
    composer->clear();
    QTest::keyClicks(composer, "Too shiny");
    EXPECT_TRUE(add->isEnabled());
    QTest::keyClick(composer, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(composer->toPlainText().isEmpty());  // emptied before the server answers
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows().size() == 1; }, kChildWaitCap)) << model_->status();
    EXPECT_EQ(model_->status(), "Comment added");
    EXPECT_EQ(rows()[0]->findChild<QLabel*>(QStringLiteral("viewportCommentBody"))->text(), "Too shiny");

    QToolButton* resolve = rowButton("viewportCommentResolve");
    ASSERT_NE(resolve, nullptr);
    EXPECT_EQ(resolve->toolTip(), "Resolve comment");
    QTest::mouseClick(resolve, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_->status() == "Comment resolved"; }, kChildWaitCap));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows().size() == 1 && rowButton("viewportCommentResolve") != resolve; },
                                kChildWaitCap));
    EXPECT_NE(rows()[0]->findChild<QLabel*>(QStringLiteral("viewportCommentResolvedTag")), nullptr);
    EXPECT_EQ(rowButton("viewportCommentResolve")->toolTip(), "Reopen comment");
    QTest::mouseClick(rowButton("viewportCommentResolve"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_->status() == "Comment reopened"; }, kChildWaitCap));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return rows().size() == 1 && rowButton("viewportCommentResolve")->toolTip() == "Resolve comment"; },
        kChildWaitCap));

    // Declined: nothing is sent and the row stays.
    confirmAnswer_ = false;
    model_->setStatus("");
    QTest::mouseClick(rowButton("viewportCommentDelete"), Qt::LeftButton);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].message, "Delete comment?");
    EXPECT_EQ(model_->status(), "");
    EXPECT_EQ(model_->workspaceComments().size(), 1u);

    confirmAnswer_ = true;
    QTest::mouseClick(rowButton("viewportCommentDelete"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_->status() == "Comment deleted"; }, kChildWaitCap));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows().empty(); }, kChildWaitCap));
    EXPECT_TRUE(card()->isVisible());  // the card stays open, empty again
    EXPECT_TRUE(card()->findChild<QLabel*>(QStringLiteral("viewportCommentEmpty"))->isVisible());

    // Markup in someone's comment is shown as written, never as rich text.
    const QString marked = QStringLiteral("<b>Bold</b> <img src=\"file:///etc/hostname\"> &amp;");
    ASSERT_TRUE(Qt::mightBeRichText(marked));
    QTest::keyClicks(composer, marked);
    QTest::keyClick(composer, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows().size() == 1; }, kChildWaitCap)) << model_->status();
    for (const char* name : {"viewportCommentBody", "viewportCommentAuthor"}) {
        auto* label = rows()[0]->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
    }
    EXPECT_EQ(rows()[0]->findChild<QLabel*>(QStringLiteral("viewportCommentBody"))->text(), marked);
    EXPECT_EQ(card()->findChild<QLabel*>(QStringLiteral("viewportCommentHeader"))->textFormat(), Qt::PlainText);
}

TEST_F(ViewportCommentsWindow, AnotherObjectsCommentBringsItsPin) {
    // The first pin drawn is also the comments' picture.
    const std::filesystem::path shots = folder_.path() / "shots";
    ::setenv("TOVEL_EDITOR_SCREENSHOTS", shots.c_str(), 1);
    const std::unique_ptr<const char, void (*)(const char*)> unset(
        "", [](const char*) { ::unsetenv("TOVEL_EDITOR_SCREENSHOTS"); });
    open();
    ContentView& content = window_->contentView();
    content.setViewportCommentToolActive(true);
    GameViewPane& pane = window_->viewportPane();
    pane.runtimeViewport().onSelection({"/World/Ground"});
    ASSERT_TRUE(viewportReported("/World/Ground"));
    report({{"/World/Ground", 0.3, 0.7, 0, true}});
    auto* composer = card()->findChild<QPlainTextEdit*>(QStringLiteral("viewportCommentComposer"));
    composer->setFocus();
    QTest::keyClicks(composer, "Needs grass");
    QTest::mouseClick(card()->findChild<QPushButton*>(QStringLiteral("viewportCommentAdd")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_->workspaceComments().size() == 1; }, kChildWaitCap));

    // Picking the crate moves the card there; the ground's pin appears.
    pane.runtimeViewport().onSelection({"/World/Crate"});
    // The anchors follow the inspector's snapshot of the pick, a moment later.
    const std::vector<EditorReviewCommentAnchor> crateActive{{"/World/Crate", 0, true}, {"/World/Ground", 1, false}};
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane.runtimeViewport().reviewCommentAnchors == crateActive; },
                                kChildWaitCap));
    report({{"/World/Crate", 0.65, 0.5, 0, true}, {"/World/Ground", 0.3, 0.7, 1, false}});
    QWidget* pin = nullptr;
    for (QWidget* candidate : window_->findChildren<QWidget*>(QStringLiteral("viewportCommentPin"))) {
        if (candidate->isVisible() && candidate->accessibleName() == "/World/Ground") pin = candidate;
    }
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->toolTip(), "Open comments for /World/Ground");
    EXPECT_EQ(pin->size(), QSize(28, 28));
    EXPECT_TRUE(std::filesystem::is_regular_file(shots / "viewport-comments.png"));
    EXPECT_EQ(log_.linesStartingWith("Tovel editor screenshot: saved viewport-comments.png").size(), 1u);
    // A moved marker: the pin follows it over 120 ms to where the marker puts
    // it (the running viewport may report its own projection meanwhile, so
    // the target is read from the store).
    report({{"/World/Crate", 0.65, 0.5, 0, true}, {"/World/Ground", 0.4, 0.7, 1, false}});
    const QPointer<QWidget> followed(pin);
    auto* follow = pin->findChild<QPropertyAnimation*>(QStringLiteral("followMarker"));
    ASSERT_NE(follow, nullptr);
    EXPECT_EQ(follow->duration(), 120);
    const auto target = [&]() -> std::optional<QRect> {
        for (const EditorReviewCommentMarker& marker : model_->session().viewportCommentMarkers().markers()) {
            if (marker.path != "/World/Ground") continue;
            const QPointF centre =
                viewportCommentPinPosition(marker, QSizeF(28, 28), QSizeF(pane.commentOverlayLayer()->size()));
            return QRectF(centre.x() - 14, centre.y() - 14, 28, 28).toRect();
        }
        return std::nullopt;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return followed && target() && followed->geometry() == *target(); },
                                kChildWaitCap));
    // Hit-testing as a real click does. The running viewport reports its
    // own projection of the anchors whenever it has rendered them, which
    // may replace the markers above at any turn of the event loop (an early
    // report can even lack the crate, hiding its card). So the points are
    // read from the overlay as it stands once the card is shown and nothing
    // is moving; no event is handled between that and the clicks' tests.
    QWidget* overlayLayer = pane.commentOverlayLayer();
    const auto moving = [](const QWidget* widget) {
        const auto* motion =
            widget->findChild<QPropertyAnimation*>(QStringLiteral("followMarker"), Qt::FindDirectChildrenOnly);
        return motion != nullptr && motion->state() == QAbstractAnimation::Running;
    };
    std::vector<QWidget*> pins;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            pins.clear();
            for (QWidget* candidate : overlayLayer->findChildren<QWidget*>(QStringLiteral("viewportCommentPin"))) {
                if (candidate->isVisible()) pins.push_back(candidate);
            }
            return followed && followed->isVisible() && card()->isVisible() && !moving(card()) &&
                   std::none_of(pins.begin(), pins.end(), moving);
        },
        kChildWaitCap));
    const auto inPane = [&](const QWidget* widget) {
        return QRect(widget->mapTo(&pane, QPoint(0, 0)), widget->size());
    };
    const auto under = [&](QPoint inPane) {
        return window_->childAt(window_->mapFromGlobal(pane.mapToGlobal(inPane)));
    };
    const auto isOrIn = [](QWidget* widget, const QWidget* ancestor) {
        return widget != nullptr && (widget == ancestor || ancestor->isAncestorOf(widget));
    };
    const auto named = [](QWidget* hit) { return hit ? hit->objectName().toStdString() : std::string("none"); };
    // The pin takes clicks where the card leaves it free; where the card
    // overlaps it, the card lies above and takes them.
    const QRect cardBox = inPane(card());
    const QRegion pinBox(inPane(pin));
    const QRegion freePart = pinBox.subtracted(cardBox);
    const QRegion coveredPart = pinBox.intersected(cardBox);
    if (!freePart.isEmpty()) {
        QWidget* hit = under(freePart.begin()->center());
        EXPECT_TRUE(isOrIn(hit, pin)) << named(hit);
    }
    if (!coveredPart.isEmpty()) {
        QWidget* hit = under(coveredPart.begin()->center());
        EXPECT_TRUE(isOrIn(hit, card())) << named(hit);
    }
    // Points of the pane away from every pin and the card are not the
    // overlay's: a click there reaches the viewport.
    std::vector<QPoint> away;
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 5; ++column) {
            const QPoint point(pane.width() * (2 * column + 1) / 10, pane.height() * (2 * row + 1) / 10);
            const bool onOverlay = cardBox.contains(point) || std::any_of(pins.begin(), pins.end(), [&](QWidget* shown) {
                                       return inPane(shown).contains(point);
                                   });
            if (!onOverlay) away.push_back(point);
        }
    }
    ASSERT_GE(away.size(), 4u);
    for (const QPoint point : away) {
        QWidget* hit = under(point);
        EXPECT_FALSE(isOrIn(hit, overlayLayer)) << named(hit);
        EXPECT_TRUE(isOrIn(hit, &pane)) << named(hit);
    }
    // Hovered, the pin grows to its preview along its own curve over 0.21 s
    // while the badge fades out over 0.08 s and the text fades in over 0.1 s
    // after 0.1 s; left, it runs back, the text fading out at once.
    const auto animation = [&](const char* name) {
        return pin->findChild<QVariantAnimation*>(QString::fromLatin1(name));
    };
    const ViewportCommentPinMetrics metrics = viewportCommentPinMetrics("Needs grass", 0, true);
    // The preview's size as the overlay rounds it at the marker's place.
    const auto previewSize = [&] {
        for (const EditorReviewCommentMarker& marker : model_->session().viewportCommentMarkers().markers()) {
            if (marker.path != "/World/Ground") continue;
            const QPointF centre =
                viewportCommentPinPosition(marker, metrics.preview, QSizeF(pane.commentOverlayLayer()->size()));
            return QRectF(centre.x() - metrics.preview.width() / 2, centre.y() - metrics.preview.height() / 2,
                          metrics.preview.width(), metrics.preview.height())
                .toRect()
                .size();
        }
        return QSize();
    };
    content.hoverViewportCommentPin("/World/Ground");
    ASSERT_NE(animation("followMarker"), nullptr);
    EXPECT_EQ(animation("followMarker")->duration(), 210);
    const QEasingCurve expand = animation("followMarker")->easingCurve();
    EXPECT_EQ(expand.type(), QEasingCurve::BezierSpline);
    EXPECT_EQ(expand.toCubicSpline(),
              (QList<QPointF>{QPointF(0.2, 0.75), QPointF(0.25, 1.0), QPointF(1.0, 1.0)}));
    ASSERT_NE(animation("pinBadgeFade"), nullptr);
    EXPECT_EQ(animation("pinBadgeFade")->duration(), 80);
    EXPECT_EQ(animation("pinBadgeFade")->endValue().toDouble(), 0.0);
    QVariantAnimation* text = animation("pinPreviewTextFade");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->duration(), 200);
    EXPECT_EQ(text->easingCurve().valueForProgress(0.5), 0.0);  // still waiting
    EXPECT_EQ(text->endValue().toDouble(), 1.0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return followed && followed->size() == previewSize() &&
                   text->state() == QAbstractAnimation::Stopped && text->currentValue().toDouble() == 1.0;
        },
        kChildWaitCap));
    content.scheduleViewportCommentCollapse("/World/Ground");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !content.state().hoveredViewportCommentPath; }, kChildWaitCap));
    EXPECT_EQ(text->duration(), 100);
    EXPECT_EQ(text->endValue().toDouble(), 0.0);
    EXPECT_EQ(animation("pinBadgeFade")->endValue().toDouble(), 1.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return followed && followed->size() == QSize(28, 28); }, kChildWaitCap));

    // A tap on the pin opens its card instead.
    QTest::mouseClick(pin, Qt::LeftButton);
    EXPECT_EQ(content.state().activeViewportCommentPath, "/World/Ground");
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows().size() == 1; }, kChildWaitCap));
}

TEST(GameStateLinks, OnlyKnownSchemesOpen) {
    for (const char* url : {"vorn://open?tick=1", "tovel://x", "vorn-player://y", "http://a", "HTTPS://b"}) {
        EXPECT_TRUE(gameStateLinkOpenable(QUrl(QString::fromLatin1(url)))) << url;
    }
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ssh://host", "relative/path"}) {
        EXPECT_FALSE(gameStateLinkOpenable(QUrl(QString::fromLatin1(url)))) << url;
    }
    ProjectWorkspaceComment comment;
    EXPECT_EQ(gameStateLinkLabel(comment), "Open game state");
    comment.runtimeContext = ProjectCommentRuntimeContext{};
    comment.runtimeContext->tick = 0;
    EXPECT_EQ(gameStateLinkLabel(comment), "Open game state at tick 0");
    comment.runtimeContext->tick = 18446744073709551615ull;
    EXPECT_EQ(gameStateLinkLabel(comment), "Open game state at tick 18446744073709551615");
}

}  // namespace
}  // namespace tovel::editor
