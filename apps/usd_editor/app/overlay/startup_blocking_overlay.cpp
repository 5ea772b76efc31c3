/*
 * Covers the editor with a dimmed sheet while a configured project has not yet been resolved,
 * showing progress, a connection issue or a load error. The free functions derive the sheet's
 * texts from the model alone, and `refresh` copies them into widgets that the constructor builds
 * once. Model signals drive `refresh`, which leaves a hidden sheet's contents as they were. The
 * buttons are the exception to the fixed widgets: they are rebuilt when their plan changes, and
 * their clicks go to the view's hooks or back to the model.
 */
#include "apps/usd_editor/app/overlay/startup_blocking_overlay.hpp"
#include "apps/usd_editor/app/overlay/pointer_shield.hpp"

#include <algorithm>

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "apps/usd_editor/app/toolbar/symbols.hpp"
#include "apps/usd_editor/app/window/content_view.hpp"
#include "apps/usd_editor/app/window/glass_surface.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {
namespace {

std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    const std::size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string::npos) return {};
    // The text holds at least one non-blank here, so the last position is valid: " a b " gives
    // begin 1 and last 3, hence three characters, "a b".
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

QString primarySymbol(VornConnectionAction action) {
    switch (action) {
    case VornConnectionAction::login: return QStringLiteral("person.badge.key");
    case VornConnectionAction::retry: return QStringLiteral("arrow.clockwise");
    case VornConnectionAction::requestAccess: return QStringLiteral("person.badge.plus");
    case VornConnectionAction::chooseProject: return QStringLiteral("folder");
    case VornConnectionAction::none: break;
    }
    return {};
}

// Used twice on the message label: as its fixed maximum height in the constructor and as the cap
// on its minimum height in `refresh`. The two must agree, or the minimum could exceed the maximum.
constexpr int kMessageLines = 4;

// The issue asks for access to a project whose request was already sent.
bool primaryAccessRequestPending(const EditorModel& model) {
    // The tests run in this order because the later ones dereference the issue and its project. A
    // project without a request status compares unequal to "pending", so its button stays enabled.
    const auto& issue = model.connectionIssue();
    return issue && issue->primaryAction == VornConnectionAction::requestAccess && issue->project &&
           issue->project->requestStatus == std::optional<std::string>("pending");
}

}  // namespace

bool isStartupBlocking(const EditorModel& model) {
    // An address of blanks alone counts as none and does not block. An error does not lift the
    // block by itself; the project has to be marked resolved.
    return !trimmed(model.configuration().remoteStageURL).empty() && !model.initialProjectResolved();
}

std::string startupSheetTitle(const EditorModel& model) {
    // A connection issue outranks a plain load error. The message, symbol and buttons follow the
    // same order, so keep them in step or the sheet will mix two states.
    if (model.connectionIssue()) return model.connectionIssue()->title;
    if (!model.initialProjectError().empty()) return "Project Did Not Respond";
    return "Opening Project";
}

std::string startupSheetMessage(const EditorModel& model) {
    if (model.connectionIssue()) return model.connectionIssue()->message;
    if (!model.initialProjectError().empty()) return model.initialProjectError();
    const std::string address = trimmed(model.configuration().projectServerURL);
    // The address goes on screen, so any user name and password in it are cut out first.
    if (!address.empty()) return addressWithoutUserInfo(address);
    return "No project server configured";
}

std::string startupSheetHint(const EditorModel& model) {
    const auto& issue = model.connectionIssue();
    if (!issue || issue->code != "network_unavailable") return {};
    const std::string address = addressWithoutUserInfo(trimmed(model.configuration().projectServerURL));
    if (address.empty()) return {};
    const QUrl url(QString::fromStdString(address));
    // `QUrl` returns an IPv6 host without its brackets, which is why the comparison below is with
    // "::1" and not "[::1]".
    const std::string host = url.host().toStdString();
    std::string hint = "Nothing answered at " + address + ".";
    // Only a server on this computer is one the user can start from here.
    if (host == "127.0.0.1" || host == "localhost" || host == "::1") {
        const int port = url.port(url.scheme() == QStringLiteral("https") ? 443 : 80);
        hint += " Start the project server there: tovel_project_server --address " + host + ":" +
                std::to_string(port) + " <Project.tovelproject>, then Retry.";
    }
    return hint;
}

std::string addressWithoutUserInfo(const std::string& address) {
    const std::size_t scheme = address.find("://");
    const std::size_t authority = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t end = address.find_first_of("/?#", authority);
    // An empty authority holds no user-info (and `end - 1` would wrap).
    if (end == authority) return address;
    const std::size_t at = address.rfind('@', end == std::string::npos ? std::string::npos : end - 1);
    // The backward search can run past the start of the authority, so an "@" found before it is
    // not a user-info separator and the address is returned unchanged.
    if (at == std::string::npos || at < authority) return address;
    return address.substr(0, authority) + address.substr(at + 1);
}

StartupBlockingOverlay::StartupBlockingOverlay(ContentView& view, QWidget* parent) : QWidget(parent), view_(view) {
    setObjectName(QStringLiteral("startupBlockingOverlay"));
    // Every pointer event stops here: the panes beneath never see a click.
    setAttribute(Qt::WA_NoMousePropagation);
    auto* outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignCenter);
    card_ = floatingGlassSurface(14, true, this);
    card_->setObjectName(QStringLiteral("startupCard"));
    card_->setFixedWidth(320);
    cardLayout_ = new QVBoxLayout(card_);
    cardLayout_->setContentsMargins(24, 24, 24, 24);
    cardLayout_->setSpacing(14);
    cardLayout_->setAlignment(Qt::AlignHCenter);
    symbol_ = new QLabel(card_);
    symbol_->setObjectName(QStringLiteral("startupSymbol"));
    symbol_->setAlignment(Qt::AlignCenter);
    QFont symbolFont = symbol_->font();
    symbolFont.setPixelSize(30);
    symbolFont.setWeight(QFont::Medium);
    symbol_->setFont(symbolFont);
    progress_ = new QProgressBar(card_);
    // An empty range makes the bar a busy indicator, as there is no measured progress to show.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    auto* texts = new QWidget(card_);
    // The card centres its items at their preferred widths: the texts take
    // the card's whole width, the one their heights are measured at below.
    texts->setFixedWidth(card_->width() - cardLayout_->contentsMargins().left() -
                         cardLayout_->contentsMargins().right());
    auto* textLayout = new QVBoxLayout(texts);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(4);
    title_ = new QLabel(texts);
    title_->setObjectName(QStringLiteral("startupTitle"));
    // The issue's title is shown literally; with the default format, text that looks like markup
    // would be rendered as rich text.
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    QFont headline = title_->font();
    headline.setBold(true);
    title_->setFont(headline);
    message_ = new QLabel(texts);
    message_->setObjectName(QStringLiteral("startupMessage"));
    message_->setTextFormat(Qt::PlainText);
    // Top, not centred: a message taller than its four lines must show its
    // first four, not a middle cut off at both edges.
    message_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    message_->setWordWrap(true);
    message_->setForegroundRole(QPalette::PlaceholderText);
    message_->setMaximumHeight(message_->fontMetrics().lineSpacing() * kMessageLines);
    hint_ = new QLabel(texts);
    hint_->setObjectName(QStringLiteral("startupHint"));
    hint_->setTextFormat(Qt::PlainText);
    hint_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    hint_->setWordWrap(true);
    // Lets the user select the start command in the hint and copy it.
    hint_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    textLayout->addWidget(title_);
    textLayout->addWidget(message_);
    textLayout->addWidget(hint_);
    buttons_ = new QWidget(card_);
    // `rebuildButtons` casts this layout back to `QVBoxLayout` without a check, so the type must
    // stay the same in both places.
    auto* buttonLayout = new QVBoxLayout(buttons_);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->setSpacing(14);
    cardLayout_->addWidget(symbol_);
    cardLayout_->addWidget(progress_);
    cardLayout_->addWidget(texts);
    cardLayout_->addWidget(buttons_);
    outer->addWidget(card_);

    EditorModel& model = view_.model();
    connect(&model, &EditorModel::connectionIssueChanged, this, [this] { refresh(); });
    connect(&model, &EditorModel::initialProjectStateChanged, this, [this] { refresh(); });
    // Must come last: it uses all the widgets made above, and it sets the right state before any
    // signal arrives.
    refresh();
}

void StartupBlockingOverlay::refresh() {
    const EditorModel& model = view_.model();
    const bool blocking = isStartupBlocking(model);
    setVisible(blocking);
    if (!blocking) return;
    // Repeated on each blocking refresh, so a sibling widget added or raised since the last one
    // does not end up above the sheet.
    raise();
    const auto& issue = model.connectionIssue();
    title_->setText(QString::fromStdString(startupSheetTitle(model)));
    message_->setText(QString::fromStdString(startupSheetMessage(model)));
    // A wrapped label is laid out at one line's height unless told what its
    // text needs at the card's width: a two-line message showed its first line.
    const int textWidth = card_->width() - cardLayout_->contentsMargins().left() -
                          cardLayout_->contentsMargins().right();
    // The text width is 320 - 24 - 24 = 272 pixels. A message needing two lines gets a minimum of
    // two; one needing six is held to four, which is also the maximum, and its last lines are cut
    // off.
    message_->setMinimumHeight(
        std::min(message_->heightForWidth(textWidth), message_->fontMetrics().lineSpacing() * kMessageLines));
    const std::string hint = startupSheetHint(model);
    hint_->setText(QString::fromStdString(hint));
    // Unlike the message, the hint has no line limit, so the start command is shown in full. An
    // empty hint takes no height.
    hint_->setMinimumHeight(hint.empty() ? 0 : hint_->heightForWidth(textWidth));
    hint_->setVisible(!hint.empty());
    // True only when there is neither an issue nor an error. The progress bar and the symbol are
    // shown on opposite values of it, so exactly one of them appears.
    const bool opening = !issue && model.initialProjectError().empty();
    progress_->setVisible(opening);
    symbol_->setVisible(!opening);
    const QString symbol = issue ? QString::fromStdString(issue->icon)
                                 : (opening ? QString() : QStringLiteral("exclamationmark.triangle"));
    // The symbol's name is kept as a property, while the label itself draws the same warning sign
    // for any name that is not empty.
    symbol_->setProperty("symbol", symbol);
    symbol_->setText(symbol.isEmpty() ? QString() : QStringLiteral("\u26a0"));
    const bool accent = issue && issue->primaryAction == VornConnectionAction::login;
    symbol_->setForegroundRole(accent ? QPalette::Highlight : QPalette::PlaceholderText);
    symbol_->setProperty("accent", accent);
    rebuildButtons();
    // Laid out now, outside in, not on the next turn: a message that grew a
    // line would show cut off until then, and for good when the sheet goes
    // before that turn comes.
    for (QLayout* pending : std::initializer_list<QLayout*>{layout(), cardLayout_, message_->parentWidget()->layout()}) {
        if (pending != nullptr) pending->activate();
    }
}

// Collects what decides which buttons exist and what they say, so that two plans can be compared.
// An action of `none` leaves its label and action at their defaults, and retry is offered only for
// an error without a connection issue. Anything new that changes the buttons' make-up belongs here
// too, or `rebuildButtons` will not notice it.
StartupBlockingOverlay::ButtonPlan StartupBlockingOverlay::buttonPlan() const {
    const EditorModel& model = view_.model();
    const auto& issue = model.connectionIssue();
    ButtonPlan plan;
    if (issue) {
        if (issue->primaryAction != VornConnectionAction::none) {
            plan.primaryLabel = issue->primaryLabel;
            plan.primaryAction = static_cast<int>(issue->primaryAction);
        }
        if (issue->secondaryAction != VornConnectionAction::none) {
            plan.secondaryLabel = issue->secondaryLabel;
            plan.secondaryAction = static_cast<int>(issue->secondaryAction);
        }
    } else {
        plan.retry = !model.initialProjectError().empty();
    }
    return plan;
}

void StartupBlockingOverlay::rebuildButtons() {
    const ButtonPlan plan = buttonPlan();
    if (builtPlan_ == plan) {
        // The enabled state is not part of the plan: an access request can become pending while
        // labels and actions stay the same. Keeping the existing buttons also preserves keyboard
        // focus and a press in progress.
        if (primary_ != nullptr) primary_->setEnabled(!primaryAccessRequestPending(view_.model()));
        return;
    }
    builtPlan_ = plan;
    auto* layout = static_cast<QVBoxLayout*>(buttons_->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Deletion waits for the event loop because a button's own click may have led here,
            // and deleting it now would destroy the sender during its signal. Hiding it keeps the
            // old button from showing beside the new ones until then.
            widget->hide();
            widget->deleteLater();
        }
        // `takeAt` gives up ownership of the item, and deleting the item does not delete its
        // widget.
        delete item;
    }
    // Cleared before the branches below, which set only the buttons they make; the others would
    // keep pointing at widgets about to be deleted.
    primary_ = secondary_ = retry_ = nullptr;
    const EditorModel& model = view_.model();
    const auto& issue = model.connectionIssue();
    ContentViewHooks& hooks = view_.hooks();
    // Holds the view's hooks by reference and looks the hook up at click time, so one that is set
    // or replaced after the buttons were built still applies. With no hook set, the click does
    // nothing.
    const auto perform = [&hooks](VornConnectionAction action) {
        if (hooks.performConnectionAction) hooks.performConnectionAction(action);
    };
    if (issue) {
        if (issue->primaryAction != VornConnectionAction::none) {
            primary_ = new QPushButton(QString::fromStdString(issue->primaryLabel), buttons_);
            primary_->setObjectName(QStringLiteral("startupPrimary"));
            setSymbol(*primary_, primarySymbol(issue->primaryAction));
            primary_->setDefault(true);
            primary_->setEnabled(!primaryAccessRequestPending(model));
            // Copied by value, since the model's issue may have changed or gone by the time the
            // button is clicked.
            const VornConnectionAction action = issue->primaryAction;
            connect(primary_, &QPushButton::clicked, this, [perform, action] { perform(action); });
            layout->addWidget(primary_);
        }
        if (issue->secondaryAction != VornConnectionAction::none) {
            secondary_ = new QPushButton(QString::fromStdString(issue->secondaryLabel), buttons_);
            secondary_->setObjectName(QStringLiteral("startupSecondary"));
            secondary_->setFlat(true);
            const VornConnectionAction action = issue->secondaryAction;
            connect(secondary_, &QPushButton::clicked, this, [perform, action] { perform(action); });
            layout->addWidget(secondary_);
        }
    } else if (!model.initialProjectError().empty()) {
        retry_ = new QPushButton(QStringLiteral("Retry"), buttons_);
        retry_->setObjectName(QStringLiteral("startupRetry"));
        setSymbol(*retry_, QStringLiteral("arrow.clockwise"));
        connect(retry_, &QPushButton::clicked, this, [this] { view_.model().startInitialRefresh(); });
        layout->addWidget(retry_);
    }
    // Hides the whole group when the plan has no buttons, as while opening, so the card does not
    // keep spacing for an empty row.
    buttons_->setVisible(layout->count() > 0);
}

void StartupBlockingOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor dim = palette().color(QPalette::Window);
    // Mostly opaque, so the panes remain faintly visible behind the card.
    dim.setAlphaF(0.72f);
    painter.fillRect(rect(), dim);
}

// Pointer events stop at the first test and never reach the base class; paint, layout and other
// events go on to it as usual.
bool StartupBlockingOverlay::event(QEvent* event) { return takePointerEvent(*event) || QWidget::event(event); }

}  // namespace tovel::editor
