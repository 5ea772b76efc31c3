/*
 * Draws the agent's prompt bar and keeps it in step with an AgentPromptController, which holds the
 * prompt, phase, result and chosen model. User actions go to the controller, and its changed
 * signal leads back to sync, which reads the whole state again and updates the widgets. Three
 * animations run beside that: one moves width_, which sizeHint reports to the host, and two take
 * turns driving the opacity effect while an agent runs and after it stops. The result popover is
 * opened and closed from the same state, and also follows the bar's own showing and hiding.
 */
#include "apps/usd_editor/agent/agent_prompt_bar.hpp"

#include <QActionGroup>
#include <QApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "apps/usd_editor/agent/agent_bar_motion.hpp"
#include "apps/usd_editor/agent/agent_result_popover.hpp"
#include "apps/usd_editor/agent/agent_sparkles_icon.hpp"
#include "apps/usd_editor/agent/agent_status_indicator.hpp"
#include "apps/usd_editor/connection/system_symbol.hpp"
#include "apps/usd_editor/model/agent/agent_prompt_controller.hpp"

namespace tovel::editor {
namespace {

using Phase = AgentPromptController::Phase;

constexpr int kSettleMilliseconds = 160;
constexpr int kCornerRadius = 18;

// An icon-only control: the theme's icon when it has one, else its title.
QToolButton* iconButton(QWidget* parent, const char* name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

// Clears the text first, so that a title set by an earlier call does not stay beside a new icon;
// the dictate button changes its face this way on each sync. The title remains as the accessible
// name, since an icon alone says nothing to a screen reader.
void showButton(QToolButton& button, const QString& title, const QString& symbol, const QString& help) {
    button.setText(QString());
    showSystemSymbol(button, symbol, title);
    button.setAccessibleName(title);
    button.setToolTip(help);
}

}  // namespace

// `scope` is called anew for each submit, cancel and recording start, so a request gets the scope
// of that moment. The controller is held by reference and must outlive the bar, whose destructor
// still uses it.
AgentPromptBar::AgentPromptBar(AgentPromptController& controller, std::function<VornAgentAuthoringScope()> scope,
                               QWidget* parent)
    : QWidget(parent), controller_(controller), scope_(std::move(scope)) {
    setObjectName(QStringLiteral("agentPromptBar"));
    // The application's window colour, not its host's: the viewport pane
    // paints itself black behind the scene. (Set colour by colour: a palette
    // equal to the application's would still be inherited from the host.)
    QPalette own = palette();
    own.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    setPalette(own);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(13, 10, 13, 10);
    layout->setSpacing(7);

    statusRow_ = new QWidget(this);
    auto* statusLayout = new QHBoxLayout(statusRow_);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(7);
    indicator_ = new AgentStatusIndicator(statusRow_);
    status_ = new QLabel(statusRow_);
    status_->setObjectName(QStringLiteral("agentStatusLabel"));
    status_->setTextFormat(Qt::PlainText);
    QFont caption = status_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    caption.setWeight(QFont::Medium);
    status_->setFont(caption);
    resultButton_ = iconButton(statusRow_, "agentResultButton");
    // Not done through showButton, which would clear the text: this button keeps its word beside
    // the icon.
    resultButton_->setText(QStringLiteral("Result"));
    showSystemSymbol(*resultButton_, QStringLiteral("arrow.up.right.square"), QString());
    statusLayout->addWidget(indicator_);
    statusLayout->addWidget(status_, 1);
    statusLayout->addWidget(resultButton_);
    layout->addWidget(statusRow_);

    auto* input = new QHBoxLayout;
    input->setSpacing(8);
    agentMenuButton_ = iconButton(this, "agentMenuButton");
    agentMenuButton_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    agentMenuButton_->setIcon(sparklesIcon(palette().color(QPalette::PlaceholderText)));
    agentMenuButton_->setProperty("symbol", QStringLiteral("sparkles"));
    agentMenuButton_->setToolTip(QStringLiteral("Choose local agent and model"));
    agentMenuButton_->setPopupMode(QToolButton::InstantPopup);
    agentMenu_ = new QMenu(this);
    providerMenu_ = agentMenu_->addMenu(QStringLiteral("Provider"));
    // An action group is exclusive by default, so checking one provider unchecks the others.
    auto* providers = new QActionGroup(providerMenu_);
    for (const VornAgentProvider provider : kVornAgentProviders) {
        QAction* choice = providerMenu_->addAction(QString::fromUtf8(title(provider).data()));
        choice->setCheckable(true);
        choice->setData(QString::fromUtf8(rawValue(provider).data()));
        providers->addAction(choice);
        // triggered comes from the user's choice and not from setChecked, so the check marks set
        // in syncMenus do not call back into the controller.
        connect(choice, &QAction::triggered, this, [this, provider] { controller_.setProvider(provider); });
    }
    agentMenu_->addSeparator();
    modelMenu_ = agentMenu_->addMenu(QStringLiteral("Model"));
    agentMenuButton_->setMenu(agentMenu_);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("agentPromptField"));
    field_->setPlaceholderText(QStringLiteral("Ask Vorn to change the scene"));
    field_->setFrame(false);
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Focus changes and the Escape key reach the bar through eventFilter.
    field_->installEventFilter(this);
    stop_ = iconButton(this, "agentStopButton");
    showButton(*stop_, QStringLiteral("Stop"), QStringLiteral("stop.fill"), QStringLiteral("Stop agent"));
    dictate_ = iconButton(this, "agentDictateButton");
    send_ = iconButton(this, "agentSendButton");
    showButton(*send_, QStringLiteral("Send"), QStringLiteral("arrow.up.circle.fill"), QStringLiteral("Send request"));
    input->addWidget(agentMenuButton_);
    input->addWidget(field_, 1);
    input->addWidget(stop_);
    input->addWidget(dictate_);
    input->addWidget(send_);
    layout->addLayout(input);

    permission_ = new QLabel(this);
    permission_->setObjectName(QStringLiteral("agentPermissionLine"));
    permission_->setTextFormat(Qt::PlainText);
    permission_->setWordWrap(true);
    permission_->setMaximumWidth(500);
    permission_->setFont(caption);
    // Two lines at most.
    permission_->setMaximumHeight(2 * QFontMetrics(caption).lineSpacing());
    layout->addWidget(permission_);

    popover_ = new AgentResultPopover(controller_, this);
    opacity_ = new QGraphicsOpacityEffect(this);
    opacity_->setOpacity(1.0);
    // Only while pulsing: the effect draws the bar through a pixmap of its own.
    opacity_->setEnabled(false);
    // The widget takes ownership of the effect.
    setGraphicsEffect(opacity_);

    widthAnimation_.setDuration(agent_bar_motion::kWidthMilliseconds);
    widthAnimation_.setEasingCurve(agent_bar_motion::widthSpring());
    connect(&widthAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // width_ changes before updateGeometry and the signal, so a host that asks for sizeHint in
        // response gets the new step.
        width_ = value.toInt();
        updateGeometry();
        emit placementChanged();
    });
    // A breath: full, 0.82, full again, for as long as the agent runs.
    pulse_.setDuration(2 * agent_bar_motion::kPulseHalfMilliseconds);
    // With the breath curve the end value is reached halfway. At 425 of 1700 ms the curve gives
    // 0.5 and the opacity is 1 - 0.18 * 0.5 = 0.91; at 850 ms it is 0.82, and at 1700 ms it is 1
    // again.
    pulse_.setStartValue(1.0);
    pulse_.setEndValue(agent_bar_motion::kPulseOpacity);
    pulse_.setEasingCurve(agent_bar_motion::breath());
    pulse_.setLoopCount(-1);
    connect(&pulse_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { opacity_->setOpacity(value.toDouble()); });
    // When the agent stops, the bar eases back to full opacity.
    settle_.setDuration(kSettleMilliseconds);
    // Only the end is fixed here; syncPulse sets the start to whatever opacity the pulse had
    // reached.
    settle_.setEndValue(1.0);
    settle_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&settle_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { opacity_->setOpacity(value.toDouble()); });
    // Qt emits finished when the animation reaches its end, not when stop() cuts it short. A new
    // run that interrupts the settling therefore keeps the effect enabled.
    connect(&settle_, &QVariantAnimation::finished, this, [this] { opacity_->setEnabled(false); });

    // textEdited reports only the user's edits. With textChanged, the setText in sync would send
    // the controller's own prompt back to it.
    connect(field_, &QLineEdit::textEdited, this,
            [this](const QString& text) { controller_.setPrompt(text.toStdString()); });
    connect(field_, &QLineEdit::returnPressed, this, [this] { controller_.submit(scope_()); });
    connect(send_, &QToolButton::clicked, this, [this] { controller_.submit(scope_()); });
    connect(stop_, &QToolButton::clicked, this, [this] { controller_.cancel(scope_()); });
    connect(dictate_, &QToolButton::clicked, this, [this] {
        if (controller_.phase() == Phase::listening) {
            controller_.stopRecording(false);
        } else {
            controller_.startRecording(scope_());
        }
    });
    connect(resultButton_, &QToolButton::clicked, this,
            [this] { controller_.setShowsResultPopover(!controller_.showsResultPopover()); });
    connect(&controller_, &AgentPromptController::changed, this, &AgentPromptBar::sync);

    // Shown while a request already runs: no pulse until the phase changes.
    running_ = controller_.phase() == Phase::running;
    // Starting at the target leaves syncWidth nothing to animate, so the bar first appears at its
    // full target width.
    width_ = targetWidth();
    sync();
}

AgentPromptBar::~AgentPromptBar() {
    // The popover tells the controller when it hides, and the controller's
    // change would reach this bar while it goes: cut that wire first.
    disconnect(&controller_, nullptr, this, nullptr);
    // Left to ~QWidget as an ordinary child, the popover would go only after the bar's own members
    // were destroyed.
    delete popover_;
}

// Wide while the controller says expanded or the field has focus; the bar narrows only once both
// have ended.
int AgentPromptBar::targetWidth() const {
    return controller_.isExpanded() || field_->hasFocus() ? kWideWidth : kNarrowWidth;
}

// The height is worked out for width_, not for the current size, because the permission line
// wraps: each step of the width animation can need another height.
QSize AgentPromptBar::sizeHint() const {
    const int height = layout()->hasHeightForWidth() ? layout()->heightForWidth(width_) : layout()->sizeHint().height();
    return {width_, height};
}

// Brings all widgets in line with the controller. It runs on each change and relies on no earlier
// call, so repeating it is harmless; the parts that must not restart, namely menus, pulse and
// width, compare before they act. Visibility and texts come before updateGeometry and
// placementChanged, so the host measures the final content.
void AgentPromptBar::sync() {
    const Phase phase = controller_.phase();
    const bool running = phase == Phase::running;
    const bool listening = phase == Phase::listening;
    statusRow_->setVisible(!controller_.statusLabel().empty());
    // The remaining phases share the attention mark. When there is no status text, the row that
    // holds it is hidden anyway.
    indicator_->setMode(running || listening       ? AgentStatusIndicator::Mode::spinner
                        : phase == Phase::completed ? AgentStatusIndicator::Mode::completed
                                                    : AgentStatusIndicator::Mode::attention);
    status_->setText(QString::fromStdString(controller_.statusLabel()));
    resultButton_->setVisible(controller_.result().has_value());
    const QString prompt = QString::fromStdString(controller_.prompt());
    // While the user types, the controller already has this text. Setting it again would move the
    // cursor to the end and drop the undo history.
    if (field_->text() != prompt) field_->setText(prompt);
    // Stop takes the place of dictate and send for as long as the agent runs.
    stop_->setVisible(running);
    dictate_->setVisible(!running);
    send_->setVisible(!running);
    if (listening) {
        showButton(*dictate_, QStringLiteral("Stop Listening"), QStringLiteral("waveform.circle.fill"),
                   QStringLiteral("Stop listening"));
    } else {
        showButton(*dictate_, QStringLiteral("Dictate"), QStringLiteral("mic.fill"), QStringLiteral("Dictate request"));
    }
    send_->setEnabled(controller_.canSubmit());
    permission_->setVisible(!controller_.permissionMessage().empty());
    permission_->setText(QString::fromStdString(controller_.permissionMessage()));
    QPalette palette = permission_->palette();
    palette.setColor(QPalette::WindowText,
                     phase == Phase::failed ? QColor(220, 53, 47) : this->palette().color(QPalette::PlaceholderText));
    // Setting the colour anew on each sync takes the red away again once the phase is no longer
    // failed.
    permission_->setPalette(palette);
    syncMenus();
    syncPulse(running);
    syncWidth();
    syncPopover();
    updateGeometry();
    emit placementChanged();
}

void AgentPromptBar::syncMenus() {
    const QString provider = QString::fromUtf8(rawValue(controller_.provider()).data());
    // Compares raw values, not titles, so the displayed names can change freely.
    for (QAction* choice : providerMenu_->actions()) choice->setChecked(choice->data().toString() == provider);
    // Rebuilt only when the provider's list changes: a model chosen in this
    // menu must not delete the action that is still reporting the choice.
    if (modelMenu_->property("provider").toString() != provider) {
        modelMenu_->clear();
        auto* models = new QActionGroup(modelMenu_);
        for (const std::string& model : VornAgentModel::options(controller_.provider())) {
            QAction* choice = modelMenu_->addAction(QString::fromStdString(VornAgentModel::title(model)));
            choice->setCheckable(true);
            choice->setData(QString::fromStdString(model));
            models->addAction(choice);
            connect(choice, &QAction::triggered, this, [this, model] { controller_.setModel(model); });
        }
        modelMenu_->setProperty("provider", provider);
    }
    const QString model = QString::fromStdString(controller_.model());
    // Runs even when the list was kept, since the model can change while the provider stays. A
    // model that is not in the list leaves no entry checked.
    for (QAction* choice : modelMenu_->actions()) choice->setChecked(choice->data().toString() == model);
}

void AgentPromptBar::syncWidth() {
    const int target = targetWidth();
    const bool heading = widthAnimation_.state() == QAbstractAnimation::Running;
    // During an animation width_ is somewhere in between, so the animation's end is compared
    // instead. Otherwise each sync on the way would restart the spring.
    if (heading ? widthAnimation_.endValue().toInt() == target : width_ == target) return;
    widthAnimation_.stop();
    // A change of direction midway starts from the width now shown, so the bar turns round without
    // a jump.
    widthAnimation_.setStartValue(width_);
    widthAnimation_.setEndValue(target);
    widthAnimation_.start();
}

void AgentPromptBar::syncPulse(bool running) {
    // Acts only on a change, as sync also runs for changes that leave the phase alone, and
    // starting again would break the rhythm of the breath.
    if (running == running_) return;
    running_ = running;
    if (running) {
        // Both animations write the same opacity, so one is stopped before the other starts.
        settle_.stop();
        opacity_->setEnabled(true);
        pulse_.start();
    } else {
        pulse_.stop();
        // If the agent stops at opacity 0.9, the bar eases from 0.9 to 1 and does not jump first.
        settle_.setStartValue(opacity_->opacity());
        settle_.start();
    }
}

// Opens the popover only when the controller asks for it, a result exists, the status row with its
// button is shown and the bar itself is visible. If one of these fails, an open popover is closed.
void AgentPromptBar::syncPopover() {
    const bool wanted = controller_.showsResultPopover() && controller_.result().has_value() &&
                        !controller_.statusLabel().empty() && isVisible();
    if (!wanted) {
        if (popover_->isVisible()) popover_->hide();
        return;
    }
    // An open popover is refreshed too, but stays where it is: the position is worked out only on
    // opening.
    popover_->sync();
    if (popover_->isVisible()) return;
    // Above the "Result" button, its arrow side down: the popover opens over the bar.
    const QPoint anchor = resultButton_->mapToGlobal(QPoint(resultButton_->width() / 2, 0));
    // Centred on the button with a gap of 6. With the button's top centre at (600, 400) and a
    // popover of 300 by 200, it opens at (450, 194).
    popover_->move(anchor.x() - popover_->width() / 2, anchor.y() - popover_->height() - 6);
    popover_->show();
}

bool AgentPromptBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_) {
        // The event is only observed: it goes on to the field, which still handles its focus as
        // usual.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) syncWidth();
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            // While dictating, Escape ends the recording and keeps the focus; a later press leaves
            // the field, and the resulting FocusOut may narrow the bar.
            if (controller_.phase() == Phase::listening) {
                controller_.stopRecording(false);
            } else {
                field_->clearFocus();
            }
            // Consumed, so that Escape does not also act on the field or a surrounding widget.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AgentPromptBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown afresh: a request already running does not pulse until its
    // phase next changes.
    pulse_.stop();
    settle_.stop();
    // The pulse may have been stopped in the middle of a breath, so the opacity is reset by hand.
    opacity_->setOpacity(1.0);
    opacity_->setEnabled(false);
    running_ = controller_.phase() == Phase::running;
    // Syncs that ran while the bar was hidden could not open the popover; a result still wanted
    // opens it now.
    syncPopover();
}

void AgentPromptBar::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The bar no longer counts as visible here, so this closes the popover.
    syncPopover();
}

void AgentPromptBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.9);
    QColor edge = palette().color(QPalette::Mid);
    edge.setAlphaF(0.5);
    painter.setPen(QPen(edge, 1.0));
    painter.setBrush(fill);
    // A pen 1 wide is centred on its path, so moving the rectangle in by 0.5 keeps the whole
    // outline inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
}

}  // namespace tovel::editor
