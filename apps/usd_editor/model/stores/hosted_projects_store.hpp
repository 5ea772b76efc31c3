#pragma once

// The editor's project list (the connection sheet and the project
// switcher): the projects, whether a list request is under way and the
// last failure's text. A reply is applied whole: observers see one change
// with the list, the flags and the error in their new state. GUI thread only.

#include <string>
#include <vector>

#include <QObject>

#include "apps/usd_editor/records/hosted_project_records.hpp"

namespace tovel::editor {

class HostedProjectsStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::vector<HostedProject>& hostedProjects() const { return projects_; }
    bool hostedProjectsLoading() const { return loading_; }
    const std::string& hostedProjectsError() const { return error_; }
    void setHostedProjectsLoading(bool loading);
    // The list, loading cleared and the error emptied, as one change.
    void applyList(std::vector<HostedProject> projects);
    // A request is under way: loading, and no error yet.
    void beginLoading();
    // The request failed: the list keeps its content, the sheet shows `error`.
    void failLoading(std::string error);

signals:
    void hostedProjectsChanged();

private:
    std::vector<HostedProject> projects_;
    bool loading_ = false;
    std::string error_;
};

}  // namespace tovel::editor
