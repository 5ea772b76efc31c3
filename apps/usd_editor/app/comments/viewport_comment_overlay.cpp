#include "apps/usd_editor/app/comments/viewport_comment_overlay.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include <QAbstractButton>
#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "apps/usd_editor/app/window/content_view.hpp"
#include "apps/usd_editor/app/window/glass_surface.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/stores/viewport_comment_marker_state.hpp"
#include "apps/usd_editor/records/text_trim.hpp"
#include "apps/usd_editor/viewport/comment_placement.hpp"

namespace tovel::editor {

namespace {

QColor profileColor(const UserProfileSummary& profile, const QWidget& widget) {
    const QColor color(QString::fromStdString(profile.color));
    return color.isValid() ? color : widget.palette().color(QPalette::Highlight);
}

QString initialOf(const UserProfileSummary& profile) {
    const QString name = QString::fromStdString(profile.resolvedName());
    return name.isEmpty() ? QString() : name.left(1).toUpper();
}

// Bold white text centred in `box`: the avatar's initial and the badge's count.
void drawWhiteText(QPainter& painter, const QRectF& box, double points, const QString& text) {
    QFont bold = QGuiApplication::font();
    bold.setPointSizeF(points);
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
}

// An author's initial in bold white on a filled circle of their colour, the
// circle filling the widget. The pin's avatar rings it in faint white and
// shows "?" for a nameless author; a card row's avatar has neither.
class InitialAvatar final : public QWidget {
public:
    InitialAvatar(UserProfileSummary profile, QColor color, bool ringed, QWidget* parent)
        : QWidget(parent), ringed_(ringed) {
        setProfile(std::move(profile), color);
    }
    void setProfile(UserProfileSummary profile, QColor color) {
        profile_ = std::move(profile);
        color_ = color;
        setToolTip(QString::fromStdString(profile_.resolvedName()));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(box);
        QString initial = initialOf(profile_);
        if (ringed_) {
            painter.setPen(QPen(QColor(255, 255, 255, 51), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
            if (initial.isEmpty()) initial = QStringLiteral("?");
        }
        drawWhiteText(painter, box, 10, initial);
    }

private:
    UserProfileSummary profile_;
    QColor color_;
    bool ringed_;
};

// The avatar of a comment's author as a view of its own, `diameter` points across.
InitialAvatar* viewportCommentAvatar(const UserProfileSummary& profile, const QColor& color, int diameter,
                                     QWidget* parent) {
    auto* avatar = new InitialAvatar(profile, color, true, parent);
    avatar->setObjectName(QStringLiteral("viewportCommentAvatar"));
    avatar->setFixedSize(diameter, diameter);
    return avatar;
}

QWidget* commentRowAvatar(const UserProfileSummary& profile, const QColor& color, QWidget* parent) {
    auto* avatar = new InitialAvatar(profile, color, false, parent);
    avatar->setObjectName(QStringLiteral("viewportCommentRowAvatar"));
    avatar->setFixedSize(22, 22);
    return avatar;
}

// The preview text waits 0.1 s before it fades in over 0.1 s: one 0.2 s
// animation that holds at 0 for its first half, so no timer is involved.
qreal delayedEaseOut(qreal progress) {
    if (progress <= 0.5) return 0;
    const qreal t = (progress - 0.5) * 2;
    return 1 - (1 - t) * (1 - t);
}

// An opacity that follows its target with its own animation; `changed` repaints.
QVariantAnimation* opacityAnimation(QWidget& owner, const char* name, double& value) {
    auto* animation = new QVariantAnimation(&owner);
    animation->setObjectName(QString::fromLatin1(name));
    QObject::connect(animation, &QVariantAnimation::valueChanged, &owner, [&owner, &value](const QVariant& now) {
        value = now.toDouble();
        owner.update();
    });
    return animation;
}

void fadeTo(QVariantAnimation& animation, double from, double to, int milliseconds, const QEasingCurve& curve) {
    animation.stop();
    animation.setDuration(milliseconds);
    animation.setEasingCurve(curve);
    animation.setStartValue(from);
    animation.setEndValue(to);
    animation.start();
}

// A pin's glass, outline and the part of it that takes the pointer share
// these corners.
constexpr double kPinCornerRadius = 14;

// Draws what a pin shows above its glass: the outline, the reply badge and
// the preview text. The pointer passes through it to the glass and the pin.
class PinFace final : public QWidget {
public:
    PinFace(std::function<void(QPainter&)> paint, QWidget* parent) : QWidget(parent), paint_(std::move(paint)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paint_(painter);
    }

private:
    std::function<void(QPainter&)> paint_;
};

// One pin: compact, the first author's avatar and a reply badge; hovered,
// the first comment's text and the reply line. Expanding fades the badge
// out over 0.08 s and the text in over 0.1 s after 0.1 s; the avatar shifts
// and shrinks with the pin's size as it grows; collapsing runs it all back,
// the text fading out at once. Layers from the bottom: the interactive
// glass, the face, the avatar.
class CommentPin final : public QAbstractButton {
public:
    CommentPin(ContentView& view, EditorReviewCommentMarker marker, QWidget* parent)
        : QAbstractButton(parent), view_(view), marker_(std::move(marker)) {
        setObjectName(QStringLiteral("viewportCommentPin"));
        setAccessibleName(QString::fromStdString(marker_.path));
        setToolTip(QStringLiteral("Open comments for ") + QString::fromStdString(marker_.path));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_TranslucentBackground);
        glass_ = floatingGlassSurface(kPinCornerRadius, true, this);
        face_ = new PinFace([this](QPainter& painter) { paintFace(painter); }, this);
        // The whole bubble is the pin's: its tooltip and its clicks over the avatar too.
        avatar_ = viewportCommentAvatar(UserProfileSummary{}, QColor(), 24, this);
        avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
        badgeFade_ = opacityAnimation(*face_, "pinBadgeFade", badgeOpacity_);
        textFade_ = opacityAnimation(*face_, "pinPreviewTextFade", textOpacity_);
        connect(this, &QAbstractButton::clicked, this, [this] { view_.tapViewportCommentPin(marker_.path); });
        refresh();
    }
    void setMarker(EditorReviewCommentMarker marker) {
        marker_ = std::move(marker);
        refresh();
    }
    bool previewing() const {
        return view_.state().hoveredViewportCommentPath == marker_.path &&
               !view_.model().comments(marker_.path).empty();
    }
    // Starts the fades when the pin expands or collapses; whether it did.
    bool showPreview(bool preview) {
        if (preview == shownPreview_) return false;
        shownPreview_ = preview;
        if (!isVisible()) {
            // Nothing on screen to fade from.
            badgeOpacity_ = preview ? 0 : 1;
            textOpacity_ = preview ? 1 : 0;
            return true;
        }
        fadeTo(*badgeFade_, badgeOpacity_, preview ? 0 : 1, 80, QEasingCurve::OutQuad);
        if (preview) {
            QEasingCurve delayed;
            delayed.setCustomType(delayedEaseOut);
            fadeTo(*textFade_, textOpacity_, 1, 200, delayed);
        } else {
            fadeTo(*textFade_, textOpacity_, 0, 100, QEasingCurve::OutQuad);
        }
        return true;
    }
    double badgeOpacity() const { return badgeOpacity_; }
    double textOpacity() const { return textOpacity_; }

protected:
    void enterEvent(QEnterEvent*) override { view_.hoverViewportCommentPin(marker_.path); }
    void leaveEvent(QEvent*) override { view_.scheduleViewportCommentCollapse(marker_.path); }
    void paintEvent(QPaintEvent*) override {}
    void resizeEvent(QResizeEvent* event) override {
        QAbstractButton::resizeEvent(event);
        // Hover, clicks and the tooltip come from inside the rounding only.
        setMask(roundedRectRegion(rect(), kPinCornerRadius));
        placeLayers();
    }

private:
    // The thread as the model has it now; markers, comments and profiles
    // all come back through setMarker when they change.
    void refresh() {
        comments_ = view_.model().comments(marker_.path);
        replies_ = comments_.empty() ? 0 : static_cast<int>(comments_.size()) - 1;
        const UserProfileSummary profile =
            view_.model().commentAuthorProfile(comments_.empty() ? std::string() : comments_.front().author);
        color_ = profileColor(profile, *this);
        metrics_ = viewportCommentPinMetrics(comments_.empty() ? std::string() : comments_.front().body, replies_,
                                             !comments_.empty());
        avatar_->setProfile(profile, color_);
        placeLayers();
        face_->update();
    }
    void placeLayers() {
        glass_->setGeometry(rect());
        face_->setGeometry(rect());
        // How far the pin has grown towards its preview: the avatar moves
        // from 24 points at (2, 2) to 22 points at (5, 5) with it.
        const double span = metrics_.preview.width() - metrics_.compactWidth;
        const double grown = span > 0 ? std::clamp((width() - metrics_.compactWidth) / span, 0.0, 1.0) : 0.0;
        const int diameter = static_cast<int>(std::lround(24 - 2 * grown));
        const int inset = static_cast<int>(std::lround(2 + 3 * grown));
        avatar_->setFixedSize(diameter, diameter);
        avatar_->move(inset, inset);
    }
    void paintFace(QPainter& painter) {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kPinCornerRadius, kPinCornerRadius);
        QColor outline = color_;
        outline.setAlphaF(marker_.active ? 0.82 : 0.54);
        painter.setPen(QPen(outline, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(bubble);
        if (replies_ >= 1 && badgeOpacity_ > 0) {
            painter.setOpacity(badgeOpacity_);
            const double side = metrics_.countWidth;
            const QRectF badge(28 - side, 28 - side, side, side);
            painter.setPen(QPen(QColor(255, 255, 255, 235), 1));
            painter.setBrush(QColor::fromRgbF(0.94f, 0.2f, 0.25f));
            painter.drawEllipse(badge);
            drawWhiteText(painter, badge, 8, QString::number(replies_));
            painter.setOpacity(1);
        }
        if (!comments_.empty() && textOpacity_ > 0) {
            painter.setOpacity(textOpacity_);
            const QRectF column(34, 6, std::max(metrics_.preview.width() - 40, 1.0),
                                std::max(metrics_.preview.height() - 10, 1.0));
            painter.setClipRect(QRectF(rect()));
            painter.setFont(viewportCommentBodyFont());
            painter.setPen(palette().color(QPalette::WindowText));
            const QFontMetricsF body(viewportCommentBodyFont());
            const double bodyHeight = std::min(column.height(), 3 * std::ceil(body.lineSpacing()));
            painter.drawText(QRectF(column.left(), column.top(), column.width(), bodyHeight),
                             Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                             QString::fromStdString(comments_.front().body));
            if (replies_ >= 1) {
                painter.setFont(viewportCommentCountFont());
                painter.setPen(palette().color(QPalette::PlaceholderText));
                painter.drawText(QRectF(column.left(), column.top() + bodyHeight + 5, column.width(),
                                        column.height() - bodyHeight),
                                 Qt::AlignLeft | Qt::AlignTop,
                                 QString::fromStdString(viewportCommentReplyText(replies_)));
            }
        }
    }

    ContentView& view_;
    EditorReviewCommentMarker marker_;
    FloatingGlassSurface* glass_;
    PinFace* face_;
    InitialAvatar* avatar_;
    std::vector<ProjectWorkspaceComment> comments_;
    int replies_ = 0;
    QColor color_;
    ViewportCommentPinMetrics metrics_{};
    bool shownPreview_ = false;
    double badgeOpacity_ = 1;
    double textOpacity_ = 0;
    QVariantAnimation* badgeFade_;
    QVariantAnimation* textFade_;
};

// Pins and the card follow their markers over 120 ms; a pin expanding or
// collapsing changes size and place along its own curve over 0.21 s. A
// widget that was not shown yet appears where it belongs at once.
struct FollowMotion {
    int milliseconds;
    QEasingCurve curve;
};

FollowMotion trackingMotion() { return {120, QEasingCurve(QEasingCurve::OutCubic)}; }

FollowMotion expandingMotion() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0.75), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
    return {210, curve};
}

//
// Each widget keeps its one animation for good. Markers can come several
// times in one turn of the event loop; an animation put up for deletion
// would still be found and started again by the next report, then die
// before its end, leaving the widget short of its marker and the mask
// stretched over where it was going. A stopped animation's end is where the
// widget once went, not where it is going now.
void follow(QWidget& widget, const QRect& target, std::function<void()> moved,
            const FollowMotion& motion = trackingMotion()) {
    auto* animation = widget.findChild<QPropertyAnimation*>(QStringLiteral("followMarker"),
                                                            Qt::FindDirectChildrenOnly);
    if (animation != nullptr && animation->state() == QAbstractAnimation::Running) {
        if (animation->endValue().toRect() == target) return;
        animation->stop();
    }
    if (!widget.isVisible() || widget.geometry() == target) {
        widget.setGeometry(target);
        return;
    }
    if (animation == nullptr) {
        animation = new QPropertyAnimation(&widget, "geometry", &widget);
        animation->setObjectName(QStringLiteral("followMarker"));
        QObject::connect(animation, &QPropertyAnimation::finished, &widget, std::move(moved));
    }
    animation->setDuration(motion.milliseconds);
    animation->setEasingCurve(motion.curve);
    animation->setStartValue(widget.geometry());
    animation->setEndValue(target);
    animation->start();
}

QToolButton* iconButton(const char* theme, const QString& fallback, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    const QIcon icon = QIcon::fromTheme(QString::fromLatin1(theme));
    if (icon.isNull()) {
        button->setText(fallback);
    } else {
        button->setIcon(icon);
    }
    button->setToolTip(tip);
    return button;
}

}  // namespace

bool gameStateLinkOpenable(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("vorn") || scheme == QLatin1String("tovel") ||
           scheme == QLatin1String("vorn-player") || scheme == QLatin1String("http") ||
           scheme == QLatin1String("https");
}

std::string gameStateLinkLabel(const ProjectWorkspaceComment& comment) {
    if (comment.runtimeContext && comment.runtimeContext->tick) {
        return "Open game state at tick " + std::to_string(*comment.runtimeContext->tick);
    }
    return "Open game state";
}

ViewportCommentOverlay::ViewportCommentOverlay(ContentView& view, QWidget& slot)
    : QWidget(&slot), view_(view), model_(view.model()), slot_(slot) {
    setObjectName(QStringLiteral("viewportCommentOverlay"));
    slot_.setAttribute(Qt::WA_TransparentForMouseEvents, false);
    slot_.installEventFilter(this);
    const auto update = [this] { rebuild(); };
    connect(&model_.session().viewportCommentMarkers(), &ViewportCommentMarkerState::markersChanged, this, update);
    connect(&model_, &EditorModel::workspaceCommentsChanged, this, update);
    connect(&model_, &EditorModel::userProfilesChanged, this, update);
    connect(&model_, &EditorModel::viewOptionsChanged, this, update);
    connect(&view_, &ContentView::viewStateChanged, this, update);
    rebuild();
}

bool ViewportCommentOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &slot_ && event->type() == QEvent::Resize) rebuild();
    if (watched == card_ && event->type() == QEvent::Enter) view_.cancelViewportCommentCollapse();
    // Only a card that is not the open one ends a preview on leaving.
    if (watched == card_ && event->type() == QEvent::Leave && view_.state().activeViewportCommentPath != cardPath_) {
        view_.scheduleViewportCommentCollapse(cardPath_);
    }
    return QWidget::eventFilter(watched, event);
}

void ViewportCommentOverlay::rebuild() {
    setGeometry(slot_.rect());
    const std::vector<EditorReviewCommentMarker>& markers = model_.session().viewportCommentMarkers().markers();
    const bool present = view_.shouldPresentViewportCommentOverlay() && !markers.empty();
    std::map<std::string, QPointer<QWidget>> kept;
    const std::optional<std::string>& active = view_.state().activeViewportCommentPath;
    const QSizeF size = slot_.size();
    QRegion visible;
    std::vector<QWidget*> activePins;
    bool cardPlaced = false;
    if (present) {
        for (const EditorReviewCommentMarker& marker : markers) {
            const std::vector<ProjectWorkspaceComment> comments = model_.comments(marker.path);
            if (active && *active == marker.path) {
                viewportCommentCard(marker.path);
                const QSizeF box = viewportCommentCardSize(size);
                const QPointF centre = viewportCommentCardPosition(marker, size);
                const QRect target = QRectF(centre.x() - box.width() / 2, centre.y() - box.height() / 2,
                                            box.width(), box.height())
                                         .toRect();
                follow(*card_, target, [this] { updateMask(); });
                card_->show();
                visible += target;
                card_->raise();
                cardPlaced = true;
                continue;
            }
            if (comments.empty()) continue;
            QPointer<QWidget>& existing = pins_[marker.path];
            auto* pin = existing ? static_cast<CommentPin*>(existing.data()) : new CommentPin(view_, marker, this);
            pin->setMarker(marker);
            const int replies = static_cast<int>(comments.size()) - 1;
            const ViewportCommentPinMetrics metrics =
                viewportCommentPinMetrics(comments.front().body, replies, true);
            const bool previewing = pin->previewing();
            const QSizeF pinSize =
                previewing ? metrics.preview : QSizeF(metrics.compactWidth, kCommentPinCompactSide);
            const QPointF centre = viewportCommentPinPosition(marker, pinSize, size);
            const QRect target = QRectF(centre.x() - pinSize.width() / 2, centre.y() - pinSize.height() / 2,
                                        pinSize.width(), pinSize.height())
                                     .toRect();
            const bool toggled = pin->showPreview(previewing);
            follow(*pin, target, [this] { updateMask(); }, toggled ? expandingMotion() : trackingMotion());
            pin->show();
            visible += roundedRectRegion(target, kPinCornerRadius);
            kept[marker.path] = pin;
            if (marker.active) activePins.push_back(pin);
        }
    }
    // Pins of active anchors lie above the others, the card above all.
    for (QWidget* pin : activePins) pin->raise();
    if (card_ != nullptr && !cardPlaced) {
        card_->hide();
    }
    if (cardPlaced) card_->raise();
    for (auto& [path, pin] : pins_) {
        // A pin may be the one whose click led here.
        if (pin && !kept.contains(path)) pin->deleteLater();
    }
    pins_ = std::move(kept);
    const bool pinsShownNow = !pins_.empty();
    const bool pinsAppeared = pinsShownNow && !pinsWereShown_;
    pinsWereShown_ = pinsShownNow;
    updateMask(visible);
    if (pinsAppeared) emit pinsShown();
}

void ViewportCommentOverlay::updateMask(QRegion region) {
    // Where a pin or the card is now and where it is going. Pins and the
    // card count only while the overlay is shown: hidden, it has nothing on
    // screen but what `region` names.
    for (const auto& [path, pin] : pins_) {
        if (pin && pin->isVisible()) region += roundedRectRegion(pin->geometry(), kPinCornerRadius);
    }
    if (card_ != nullptr && card_->isVisible()) region += card_->geometry();
    // An empty mask is no mask at all, which would give the overlay every
    // click on the pane: with nothing to show it is hidden instead.
    const bool anything = !region.isEmpty();
    slot_.setVisible(anything);
    setVisible(anything);
    if (!anything) return;
    // Clicks outside the pins and the card go to the viewport below.
    slot_.setMask(region);
    setMask(region);
}

void ViewportCommentOverlay::viewportCommentCard(const std::string& path) {
    if (card_ == nullptr) {
        auto* card = floatingGlassSurface(8, true, this);
        card->setObjectName(QStringLiteral("viewportCommentCard"));
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(10);
        auto* headerRow = new QHBoxLayout();
        headerRow->setSpacing(8);
        header_ = new QLabel(card);
        header_->setObjectName(QStringLiteral("viewportCommentHeader"));
        header_->setTextFormat(Qt::PlainText);
        QFont headline = header_->font();
        headline.setBold(true);
        header_->setFont(headline);
        headerRow->addWidget(header_, 1);
        auto* close = iconButton("window-close", QStringLiteral("×"), QStringLiteral("Close"), card);
        close->setObjectName(QStringLiteral("viewportCommentClose"));
        connect(close, &QToolButton::clicked, this, [this] { view_.closeViewportCommentCard(); });
        headerRow->addWidget(close);
        column->addLayout(headerRow);

        empty_ = new QLabel(QStringLiteral("No comments yet."), card);
        empty_->setObjectName(QStringLiteral("viewportCommentEmpty"));
        column->addWidget(empty_);
        scroll_ = new QScrollArea(card);
        scroll_->setObjectName(QStringLiteral("viewportCommentThread"));
        scroll_->setWidgetResizable(true);
        scroll_->setMaximumHeight(220);
        scroll_->setFrameShape(QFrame::NoFrame);
        rowsHost_ = new QWidget(scroll_);
        auto* rows = new QVBoxLayout(rowsHost_);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(8);
        rows->addStretch(1);
        scroll_->setWidget(rowsHost_);
        column->addWidget(scroll_, 1);

        auto* divider = new QFrame(card);
        divider->setFrameShape(QFrame::HLine);
        column->addWidget(divider);
        composer_ = new QPlainTextEdit(card);
        composer_->setObjectName(QStringLiteral("viewportCommentComposer"));
        composer_->setPlaceholderText(QStringLiteral("Add a comment"));
        const double line = composer_->fontMetrics().lineSpacing();
        composer_->setFixedHeight(static_cast<int>(2 * line + 12));
        connect(composer_, &QPlainTextEdit::textChanged, this, [this] {
            const std::string text = composer_->toPlainText().toStdString();
            view_.setViewportCommentDraft(text);
            add_->setEnabled(!blank(text));
            // Two lines empty, growing to five, scrolling beyond.
            const double spacing = composer_->fontMetrics().lineSpacing();
            const int lines = std::clamp(composer_->document()->lineCount(), 2, 5);
            composer_->setFixedHeight(static_cast<int>(lines * spacing + 12));
        });
        column->addWidget(composer_);
        auto* actions = new QHBoxLayout();
        actions->addStretch(1);
        add_ = new QPushButton(QStringLiteral("Add Comment"), card);
        add_->setObjectName(QStringLiteral("viewportCommentAdd"));
        add_->setEnabled(false);
        const auto post = [this] {
            if (!add_->isEnabled()) return;
            view_.addViewportComment();
        };
        connect(add_, &QPushButton::clicked, this, post);
        for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::META | Qt::Key_Return)}) {
            auto* shortcut = new QShortcut(keys, card);
            shortcut->setContext(Qt::WidgetWithChildrenShortcut);
            connect(shortcut, &QShortcut::activated, this, post);
        }
        actions->addWidget(add_);
        column->addLayout(actions);
        card->installEventFilter(this);
        card_ = card;
    }
    if (cardPath_ != path) {
        cardPath_ = path;
        header_->setText(QString::fromStdString(lastPathComponentForDisplay(path)));
        rowsShown_ = false;
    }
    // The composer follows the window's draft: adding or changing the open card empties it.
    const QString draft = QString::fromStdString(view_.state().viewportCommentDraft);
    if (composer_->toPlainText() != draft) {
        const QSignalBlocker quiet(composer_);
        composer_->setPlainText(draft);
        add_->setEnabled(!blank(view_.state().viewportCommentDraft));
    }
    fillRows();
}

void ViewportCommentOverlay::fillRows() {
    const std::vector<ProjectWorkspaceComment> comments = model_.comments(cardPath_);
    if (rowsShown_ && comments == shownRows_) return;
    rowsShown_ = true;
    shownRows_ = comments;
    auto* rows = static_cast<QVBoxLayout*>(rowsHost_->layout());
    while (rows->count() > 1) {
        QLayoutItem* item = rows->takeAt(0);
        // A row's button may be the one whose click led here.
        if (item->widget() != nullptr) item->widget()->deleteLater();
        delete item;
    }
    for (std::size_t at = 0; at < comments.size(); ++at) {
        rows->insertWidget(static_cast<int>(at), viewportCommentRow(comments[at], rowsHost_));
    }
    empty_->setVisible(comments.empty());
    scroll_->setVisible(!comments.empty());
}

QWidget* ViewportCommentOverlay::viewportCommentRow(const ProjectWorkspaceComment& comment, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("viewportCommentRow"));
    row->setProperty("commentId", QString::fromStdString(comment.id));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->setAlignment(Qt::AlignTop);
    const UserProfileSummary profile = model_.commentAuthorProfile(comment.author);
    line->addWidget(commentRowAvatar(profile, profileColor(profile, *row), row), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout();
    column->setSpacing(4);
    auto* title = new QHBoxLayout();
    title->setSpacing(6);
    // Names and bodies are other people's text: a label would otherwise take
    // markup in them for rich text, showing something else than was written
    // and fetching the images it names.
    auto* name = new QLabel(row);
    name->setObjectName(QStringLiteral("viewportCommentAuthor"));
    name->setTextFormat(Qt::PlainText);
    name->setText(QString::fromStdString(profile.resolvedName()));
    QFont caption = name->font();
    caption.setWeight(QFont::DemiBold);
    name->setFont(caption);
    title->addWidget(name);
    const bool resolved = comment.resolved.value_or(false);
    if (resolved) {
        auto* tag = new QLabel(QStringLiteral("Resolved"), row);
        tag->setObjectName(QStringLiteral("viewportCommentResolvedTag"));
        tag->setFont(caption);
        tag->setForegroundRole(QPalette::PlaceholderText);
        title->addWidget(tag);
    }
    title->addStretch(1);
    auto* toggle = iconButton(resolved ? "edit-undo" : "emblem-ok", resolved ? QStringLiteral("↺") : QStringLiteral("✓"),
                              resolved ? QStringLiteral("Reopen comment") : QStringLiteral("Resolve comment"), row);
    toggle->setObjectName(QStringLiteral("viewportCommentResolve"));
    connect(toggle, &QToolButton::clicked, this,
            [this, comment, resolved] { model_.setWorkspaceComment(comment, !resolved); });
    title->addWidget(toggle);
    auto* remove = iconButton("user-trash", QStringLiteral("🗑"), QStringLiteral("Delete comment"), row);
    remove->setObjectName(QStringLiteral("viewportCommentDelete"));
    connect(remove, &QToolButton::clicked, this, [this, comment] { model_.deleteWorkspaceComment(comment); });
    title->addWidget(remove);
    column->addLayout(title);
    auto* body = new QLabel(row);
    body->setObjectName(QStringLiteral("viewportCommentBody"));
    body->setTextFormat(Qt::PlainText);
    body->setText(QString::fromStdString(comment.body));
    body->setWordWrap(true);
    if (resolved) body->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(body);
    if (const std::optional<QUrl> link = comment.runtimeStateURL()) {
        auto* open = new QPushButton(QString::fromStdString(gameStateLinkLabel(comment)), row);
        open->setObjectName(QStringLiteral("viewportCommentGameState"));
        open->setFlat(true);
        open->setIcon(QIcon::fromTheme(QStringLiteral("media-playback-start")));
        open->setToolTip(QStringLiteral("Restore the exact game state captured with this comment"));
        connect(open, &QPushButton::clicked, this, [this, url = *link] { openGameState(url); });
        column->addWidget(open, 0, Qt::AlignLeft);
    }
    line->addLayout(column, 1);
    return row;
}

void ViewportCommentOverlay::openGameState(const QUrl& url) {
    // Whatever scheme a server sent would otherwise start whatever handles it.
    if (!gameStateLinkOpenable(url)) {
        model_.setStatus("Unsupported game state link");
        return;
    }
    QDesktopServices::openUrl(url);
}

}  // namespace tovel::editor
