/*
 * Puts the editor's questions to the user as modal Qt dialogs that live on the stack of the call
 * that asks. The methods copy the request's strings into widgets, block in exec() and turn the
 * outcome into a plain value: a cancelled dialog becomes false, an empty list or no value. Nothing
 * is remembered between calls, and the parent widget is held by reference, so it must outlive this
 * object. exec() runs a nested event loop, so timers and signals elsewhere in the program can
 * still fire before a method returns.
 */
#include "apps/usd_editor/app/editor_dialogs.hpp"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QVBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace tovel::editor {
namespace {

constexpr int kPromptFieldWidth = 260;
constexpr int kPromptFieldHeight = 24;

}  // namespace

bool WidgetEditorDialogs::confirm(const ConfirmRequest& request) {
    QMessageBox box(&parent_);
    box.setWindowModality(Qt::WindowModal);
    box.setIcon(request.warning ? QMessageBox::Warning : QMessageBox::Information);
    box.setText(QString::fromStdString(request.message));
    box.setInformativeText(QString::fromStdString(request.informative));
    QPushButton* confirmButton = box.addButton(QString::fromStdString(request.confirmLabel), QMessageBox::AcceptRole);
    QPushButton* cancelButton = box.addButton(QString::fromStdString(request.cancelLabel), QMessageBox::RejectRole);
    // The default button takes Enter, so Enter confirms even when the request is a warning. Escape
    // is tied to the cancel button explicitly, so it does not depend on how Qt ranks the buttons.
    box.setDefaultButton(confirmButton);
    box.setEscapeButton(cancelButton);
    box.exec();
    // Closing the box any other way leaves no button or the escape button.
    return box.clickedButton() == confirmButton;
}

void WidgetEditorDialogs::alert(const std::string& title, const std::string& message) {
    QMessageBox box(&parent_);
    box.setWindowModality(Qt::WindowModal);
    box.setIcon(QMessageBox::Warning);
    // Failure texts come from servers: never markup (the format covers both texts).
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(title));
    box.setInformativeText(QString::fromStdString(message));
    // As the box's only button, it also serves as the escape button, so Escape and closing the
    // window acknowledge the alert too.
    box.addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    box.exec();
}

std::optional<std::string> WidgetEditorDialogs::promptText(const TextPromptRequest& request) {
    QInputDialog dialog(&parent_);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(QString::fromStdString(request.title));
    dialog.setLabelText(QString::fromStdString(request.label));
    dialog.setTextValue(QString::fromStdString(request.initialText));
    if (!request.confirmLabel.empty()) dialog.setOkButtonText(QString::fromStdString(request.confirmLabel));
    if (auto* field = dialog.findChild<QLineEdit*>()) {
        field->setFixedSize(kPromptFieldWidth, kPromptFieldHeight);
        // The selection has to follow setTextValue, because replacing a line edit's text drops its
        // selection. With everything selected, the first key typed replaces the suggested text.
        field->selectAll();
    }
    // Only a cancelled prompt gives no value. Accepting an empty field returns an empty string,
    // which callers must handle separately.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue().toStdString();
}

std::vector<std::string> WidgetEditorDialogs::chooseFiles(const FileChooserRequest& request) {
    QFileDialog dialog(&parent_);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setWindowTitle(QString::fromStdString(request.title));
    dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(request.prompt));
    // The toolkit's own panel: a window-modal child of the editor on every
    // desktop, the same panel the tests drive.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    QStringList patterns;
    for (const std::string& extension : request.extensions) {
        // Both cases: the file system's names are compared exactly.
        patterns << QStringLiteral("*.") + QString::fromStdString(extension)
                 << QStringLiteral("*.") + QString::fromStdString(extension).toUpper();
    }
    // Qt reads the patterns between the parentheses, separated by spaces, and shows the rest as
    // the filter's name. The title "Import Project Assets" with the extension "png" becomes
    // "Import Project Assets (*.png *.PNG)".
    dialog.setNameFilter(QString::fromStdString(request.title) + QStringLiteral(" (") + patterns.join(' ') +
                         QStringLiteral(")"));
    std::vector<std::string> chosen;
    if (dialog.exec() != QDialog::Accepted) return chosen;
    for (const QString& file : dialog.selectedFiles()) chosen.push_back(file.toStdString());
    return chosen;
}

std::optional<std::string> WidgetEditorDialogs::chooseWorkspace(const WorkspaceChoiceRequest& request) {
    constexpr int kChooserWidth = 320;
    constexpr int kChooserHeight = 28;
    QDialog dialog(&parent_);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setObjectName(QStringLiteral("workspaceSwitcher"));
    dialog.setWindowTitle(QString::fromStdString(request.message));
    auto* layout = new QVBoxLayout(&dialog);
    auto* message = new QLabel(QString::fromStdString(request.message), &dialog);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    layout->addWidget(message);
    layout->addWidget(new QLabel(QString::fromStdString(request.informative), &dialog));
    auto* chooser = new QComboBox(&dialog);
    chooser->setFixedSize(kChooserWidth, kChooserHeight);
    // The id travels as the entry's user data, so two items with the same title still lead to
    // different ids.
    for (const WorkspaceChoiceRequest::Item& item : request.items) {
        chooser->addItem(QString::fromStdString(item.title), QString::fromStdString(item.id));
    }
    // An index past the end is ignored and the combo box stays on its first entry. With three
    // items, selected = 2 picks the last one and selected = 3 leaves the first one chosen.
    if (request.selected < request.items.size()) chooser->setCurrentIndex(static_cast<int>(request.selected));
    layout->addWidget(chooser);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* switchButton = buttons->addButton(QStringLiteral("Switch"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    switchButton->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The combo box is a child of the stack dialog, so it is still alive after exec(). With no
    // items, currentData() is invalid and converts to an empty string, so accepting an empty
    // chooser counts as no choice.
    const QString id = chooser->currentData().toString();
    if (id.isEmpty()) return std::nullopt;
    return id.toStdString();
}

bool vornConfirmDialog(EditorDialogs& dialogs, const std::string& message, const std::string& informative,
                       const std::string& confirmLabel, bool warning) {
    return dialogs.confirm({message, informative, confirmLabel, warning});
}

}  // namespace tovel::editor
