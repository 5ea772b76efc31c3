/*
 * Shows the current user and the account actions in a frame whose whole content hangs on one body
 * widget. When the model signals a changed identity, that body is discarded and a new one is built
 * from the identity and sign-in state read at that moment. The buttons do not hide the frame
 * themselves: they write flags and drafts into the ContentViewState shared with the window and
 * then call stateChanged, which leaves the rest to its receiver.
 */
#include "apps/usd_editor/app/account/account_popover.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "apps/usd_editor/app/presence/avatar_stack.hpp"
#include "apps/usd_editor/app/toolbar/symbols.hpp"
#include "apps/usd_editor/app/window/content_view_state.hpp"
#include "apps/usd_editor/app/window/plain_labels.hpp"
#include "apps/usd_editor/model/session/color_from_hex.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {
namespace {

constexpr int kWidth = 300;

}  // namespace

AccountPopover::AccountPopover(EditorModel& model, AccountServices services, ContentViewState& state,
                               std::function<void()> stateChanged, QWidget* parent)
    : QFrame(parent), model_(model), services_(std::move(services)), state_(state),
      stateChanged_(std::move(stateChanged)) {
    setObjectName(QStringLiteral("accountPopover"));
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(kWidth);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    // With this as the context, Qt drops the connection when the popover is destroyed. The direct
    // call below fills the frame for the first time.
    connect(&model_, &EditorModel::userIdentityChanged, this, [this] { rebuild(); });
    rebuild();
}

void AccountPopover::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    // Nothing is awaited here; the rows change when the model emits userIdentityChanged.
    if (services_.refreshCurrentVornProfile) services_.refreshCurrentVornProfile();
}

std::vector<QPushButton*> AccountPopover::actions() const {
    // Searching below body_ instead of the whole popover leaves out the buttons of an old body
    // that still waits for its deferred deletion.
    const QList<QPushButton*> found = body_->findChildren<QPushButton*>();
    return {found.begin(), found.end()};
}

void AccountPopover::rebuild() {
    // A button's own action may change the identity: its row goes later.
    if (body_ != nullptr) {
        // The old body lives on until control is back in the event loop, so it must leave the
        // layout and be hidden now, or it would show beside its replacement.
        column_->removeWidget(body_);
        body_->hide();
        body_->deleteLater();
    }
    // Only the signed-in branch sets these two again; without the reset they would point into the
    // discarded body. The avatar and the other labels are replaced on every pass, so a reference
    // from their accessors does not outlast a rebuild.
    email_ = nullptr;
    userId_ = nullptr;
    body_ = new QWidget(this);
    auto* rows = new QVBoxLayout(body_);
    rows->setContentsMargins(12, 12, 12, 12);
    rows->setSpacing(12);
    // Read once, so that the card, the details and the buttons agree within one pass.
    const bool signedIn = services_.signedIn();

    auto* card = new QWidget(body_);
    card->setObjectName(QStringLiteral("accountIdentityCard"));
    card->setAutoFillBackground(true);
    card->setBackgroundRole(QPalette::Base);
    auto* identity = new QHBoxLayout(card);
    identity->setContentsMargins(10, 10, 10, 10);
    identity->setSpacing(10);
    // Without a colour from the model's text, the disc takes the palette's highlight colour.
    const QColor fill = colorFromHex(model_.userColor()).value_or(palette().color(QPalette::Highlight));
    avatar_ = new PresenceAvatar(QString::fromStdString(model_.userInitial()), fill, 34, 13, 0, card);
    identity->addWidget(avatar_);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    name_ = headlineLabel(QString::fromStdString(model_.userName()), card);
    name_->setObjectName(QStringLiteral("accountName"));
    account_ = captionLabel(signedIn ? QString::fromStdString(services_.accountLabel()) : QStringLiteral("Sign in to Vorn"),
                       card);
    account_->setObjectName(QStringLiteral("accountLine"));
    account_->setWordWrap(true);
    names->addWidget(name_);
    names->addWidget(account_);
    identity->addLayout(names);
    identity->addStretch(1);
    rows->addWidget(card);

    if (signedIn) {
        auto* details = new QVBoxLayout;
        details->setSpacing(6);
        const std::string email = services_.email();
        email_ = captionLabel(QStringLiteral("Email: ") +
                             (email.empty() ? QStringLiteral("None") : QString::fromStdString(email)),
                         body_);
        email_->setObjectName(QStringLiteral("accountEmail"));
        userId_ = captionLabel(QStringLiteral("User ID: ") + QString::fromStdString(model_.userId()), body_);
        userId_->setObjectName(QStringLiteral("accountUserId"));
        details->addWidget(email_);
        details->addWidget(userId_);
        rows->addLayout(details);
    }

    const auto addAction = [&](const QString& title, const QString& symbol, std::function<void()> action) {
        auto* button = new QPushButton(title, body_);
        setSymbol(*button, symbol);
        connect(button, &QPushButton::clicked, this, std::move(action));
        rows->addWidget(button);
    };
    if (signedIn) {
        addAction(QStringLiteral("Edit Profile"), QStringLiteral("square.and.pencil"), [this] {
            // The drafts are filled before the sheet's flag goes up, because the sheet copies them
            // into its fields when it is constructed.
            state_.editAccountNameDraft = model_.userName();
            state_.editAccountColorDraft = model_.userColor();
            state_.accountPopoverPresented = false;
            state_.editAccountSheetPresented = true;
            if (stateChanged_) stateChanged_();
        });
        addAction(QStringLiteral("Log Out"), QStringLiteral("rectangle.portrait.and.arrow.right"), [this] {
            close(services_.signOutOfVorn);
        });
    } else {
        addAction(QStringLiteral("Sign In to Vorn"), QStringLiteral("person.badge.key"),
                  [this] { close(services_.signInToVorn); });
    }
    column_->addWidget(body_);
    // The width is fixed, so this fits the height to the rows just built.
    adjustSize();
}

// Hides QWidget::close() by its name. It lowers the flag and does not hide the frame; an empty
// action is skipped.
void AccountPopover::close(const std::function<void()>& then) {
    // The action first: it may sign out before the popover goes.
    if (then) then();
    state_.accountPopoverPresented = false;
    if (stateChanged_) stateChanged_();
}

}  // namespace tovel::editor
