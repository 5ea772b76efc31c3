/*
 * Builds the popup's widgets once, then sync() refills them from the controller's result, which
 * stays the only copy of the outcome. Control goes back to the controller in two places: a click
 * on the button and the popup being hidden. Nothing here listens for changes, so whoever changes
 * the result has to call sync().
 */
#include "apps/usd_editor/agent/agent_result_popover.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "apps/usd_editor/connection/system_symbol.hpp"
#include "apps/usd_editor/model/agent/agent_prompt_controller.hpp"

namespace tovel::editor {
namespace {

// An exact, case-sensitive match: any other status, the empty one included, counts as not passed.
// The text and the symbol both ask here, so they cannot disagree.
bool validationPassed(const std::string& status) {
    return status == "passed" || status == "validated" || status == "completed";
}

QLabel* captionLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    // A palette role instead of a fixed colour, so the caption follows the theme.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

}  // namespace

QString agentValidationText(const std::string& validationStatus) {
    return validationPassed(validationStatus) ? QStringLiteral("Validation passed") : QStringLiteral("Needs review");
}

// Qt::Popup makes it a window that closes on a click outside, which arrives at hideEvent like any
// other hide.
AgentResultPopover::AgentResultPopover(AgentPromptController& controller, QWidget* parent)
    : QFrame(parent, Qt::Popup), controller_(controller) {
    setObjectName(QStringLiteral("agentResultPopover"));
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(330);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);
    auto* heading = new QLabel(QStringLiteral("Vorn Intelligence"), this);
    QFont headline = heading->font();
    headline.setBold(true);
    heading->setFont(headline);
    layout->addWidget(heading);
    summary_ = new QLabel(this);
    // Plain text shows markup characters in a summary as they are, where QLabel's default would
    // guess at rich text.
    summary_->setTextFormat(Qt::PlainText);
    summary_->setWordWrap(true);
    layout->addWidget(summary_);
    validation_ = captionLabel(this);
    layout->addWidget(validation_);
    workspace_ = captionLabel(this);
    layout->addWidget(workspace_);
    openWorkspace_ = new QPushButton(QStringLiteral("Open Workspace"), this);
    showSystemSymbol(*openWorkspace_, QStringLiteral("arrow.up.right.square"), QString());
    connect(openWorkspace_, &QPushButton::clicked, this, [this] { controller_.openResultWorkspace(); });
    auto* row = new QHBoxLayout;
    row->addWidget(openWorkspace_);
    row->addStretch();
    layout->addLayout(row);
    sync();
}

// Without a result the old texts stay in the labels, but hidden; the workspace line also hides
// when the name is empty.
void AgentResultPopover::sync() {
    const std::optional<AgentPromptController::Result>& result = controller_.result();
    summary_->setVisible(result.has_value());
    validation_->setVisible(result.has_value());
    workspace_->setVisible(result && !result->workspaceName.empty());
    openWorkspace_->setVisible(result.has_value());
    if (result) {
        summary_->setText(QString::fromStdString(result->summary));
        validation_->setText(agentValidationText(result->validationStatus));
        validation_->setProperty("symbol", validationPassed(result->validationStatus)
                                               ? QStringLiteral("checkmark.seal.fill")
                                               : QStringLiteral("exclamationmark.triangle"));
        workspace_->setText(QString::fromStdString(result->workspaceName));
        workspace_->setProperty("symbol", QStringLiteral("square.stack.3d.up"));
        openWorkspace_->setEnabled(!result->editorURL.empty());
    }
    // The width is fixed, so only the height follows the new text and the lines shown or hidden
    // above.
    adjustSize();
}

// Without this a popup closed by a click outside would leave the controller believing it is still
// open.
void AgentResultPopover::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    controller_.setShowsResultPopover(false);
}

}  // namespace tovel::editor
