#pragma once

// The project sheet, shown window-modal while the model's project browser is
// shown. Its picking page is the shared destination picker filled with the
// server's projects, each row with a menu to invite a collaborator (where
// the project allows it) and to delete the project (never the open one);
// its creation page names a new project on the server. A deletion is asked
// about first ("Are you sure?"), and only the confirmed project is deleted.
// Every time a page comes into view the project list is asked for again.

#include <vector>

#include <QDialog>

#include "apps/player/picker/destination_picker_view.hpp"
#include "apps/usd_editor/records/hosted_project_records.hpp"

class QLineEdit;
class QPushButton;
class QStackedWidget;
class QLabel;

namespace tovel::editor {

class EditorModel;

// "3 members", "1 member"; empty for a count of 0 or less.
std::string projectMemberText(std::int64_t count);
// Each word's first letter upper-cased, the rest lower-cased.
std::string projectRoleText(const std::string& role);
// One picker row: keyed by the project's path, with the non-empty texts of
// source, members, role and scene joined by " · ".
picker::VornDestinationItem projectPickerItem(const HostedProject& project);

class ProjectConnectionBrowserSheet : public QDialog {
    Q_OBJECT
public:
    explicit ProjectConnectionBrowserSheet(EditorModel& model, QWidget* parent = nullptr);

    picker::VornDestinationPicker& picker() const { return *picker_; }
    QLineEdit& nameField() const { return *name_; }
    QPushButton& createButton() const { return *create_; }
    QLabel& serverLine() const { return *serverLine_; }
    // Turns in the creation page's header while a project operation runs.
    QWidget& inFlightSpinner() const { return *spinner_; }
    bool showsCreationPage() const;
    // The row menu of the project with `path`; null when none is listed.
    QWidget* rowActions(const std::string& path);
    void deleteProjectAfterConfirmation(const HostedProject& project);
    // Escape and the window's close button end here: while a project
    // operation runs they leave the sheet up, as its own close button does.
    // The model's closing (the sheet no longer wanted) is never held back.
    void reject() override;

private:
    bool operationInFlight() const;
    void refresh();
    void showMode();
    QWidget* buildCreationPage();
    const HostedProject* listedProject(const std::string& path) const;

    EditorModel& model_;
    QStackedWidget* pages_;
    picker::VornDestinationPicker* picker_;
    QLineEdit* name_;
    QPushButton* create_;
    QLabel* serverLine_;
    QLabel* serverName_;
    QWidget* spinner_;
    // Everything on the creation page that could start a second operation or
    // close the sheet while one runs.
    std::vector<QWidget*> inFlightDisabled_;
    int shownMode_ = -1;
};

}  // namespace tovel::editor
