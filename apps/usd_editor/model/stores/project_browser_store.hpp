#pragma once

// The project sheet's state on the model: whether the sheet is shown, which
// page it shows (pick a project, or create one), and the name typed on the
// creation page, which survives going back and forth. GUI thread only; each
// setter signals changed when the value differs.

#include <string>

#include <QObject>

#include "apps/usd_editor/model/stores/project_connection.hpp"

namespace tovel::editor {

class ProjectBrowserStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool showProjectBrowser() const { return show_; }
    void setShowProjectBrowser(bool show);
    ProjectConnectionMode projectBrowserMode() const { return mode_; }
    void setProjectBrowserMode(ProjectConnectionMode mode);
    const std::string& newHostedProjectName() const { return name_; }
    void setNewHostedProjectName(std::string name);
    // A name the editor proposes (rather than one typed): while the field
    // still holds it, the next proposal may replace it.
    void proposeNewHostedProjectName(std::string name);
    bool holdsProposedName() const { return !proposed_.empty() && name_ == proposed_; }

    // The sheet on its picking page, or on its creation page.
    void openProject() {
        setProjectBrowserMode(ProjectConnectionMode::open);
        setShowProjectBrowser(true);
    }
    void newProject() {
        setProjectBrowserMode(ProjectConnectionMode::create);
        setShowProjectBrowser(true);
    }

signals:
    void changed();

private:
    bool show_ = false;
    ProjectConnectionMode mode_ = ProjectConnectionMode::open;
    // Blank until the creation page first opens and proposes a name.
    std::string name_;
    std::string proposed_;
};

}  // namespace tovel::editor
