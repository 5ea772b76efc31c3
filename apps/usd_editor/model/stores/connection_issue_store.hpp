#pragma once

// What the window shows about reaching the project: the one connection issue
// on display, and the start-up state of the project (resolved, responsive,
// the error of its first load, whether it waits for sign-in, whether the
// first stage is loading). GUI thread only.
//
// An issue is shown only when it blocks the project or can be retried; an
// issue whose primary action is sign-in also marks the start-up state as
// waiting for sign-in.

#include <optional>
#include <string>

#include <QObject>

#include "apps/usd_editor/records/connection_issue_records.hpp"

namespace tovel::editor {

class ConnectionIssueStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<VornConnectionIssue>& connectionIssue() const { return connectionIssue_; }
    bool initialProjectResolved() const { return initialProjectResolved_; }
    bool initialProjectResponsive() const { return initialProjectResponsive_; }
    const std::string& initialProjectError() const { return initialProjectError_; }
    bool initialProjectNeedsSignIn() const { return initialProjectNeedsSignIn_; }
    bool initialStageLoadInFlight() const { return initialStageLoadInFlight_; }
    // Whether the viewport may open its scene: once the start-up is settled,
    // or sooner, while the start-up's first stage is still on its way, when
    // the start named its whole scope (server, project, scene, workspace).
    // The viewport reads its scene from the server by itself, so it need not
    // wait for the editor's copy of the stage; on a large scene the two
    // loads then run side by side instead of one after the other.
    bool viewportMayStart() const;

    void registerIssue(const VornConnectionIssue& issue);
    // Shows `issue` in place of the one shown (an issue whose state moved on).
    void replaceIssue(VornConnectionIssue issue);
    // No issue is shown (a retry starts over, or the user chose another way).
    void clearIssue();
    // The user leaves the start-up project for another one: the start-up
    // counts as settled, with no error and no sign-in asked for.
    void settleByChoosingAnotherProject();
    // A start-up refresh begins: no error, no sign-in asked for, the project
    // not answering yet; settled already when `settled`. `scopeNamed`: the
    // start names its whole scope, so the viewport may start at once.
    void beginStartUp(bool settled, bool scopeNamed = false);
    // The start-up's scope is whole now (the server's list named the folder
    // of the project it was started with): the viewport may start.
    void noteStartUpScopeNamed();
    // Signals on every assignment.
    void setInitialStageLoadInFlight(bool value);
    // A stage arrived: the project answers, with no start-up error.
    void markProjectResponsive();
    // A project document was applied. Once the project has also answered
    // with a stage, the hosted start-up is settled: both halves of what the
    // window shows are there, so the start-up sheet goes.
    void markProjectDocumentApplied();
    // The first load failed: the start-up sheet shows `error`, and asks for
    // sign-in when `needsSignIn`.
    void setInitialProjectFailure(bool needsSignIn, std::string error);
    // The session ended: the project counts as unresolved and waiting for
    // sign-in, `issue` is shown, and signedOut follows.
    void requireSignIn(VornConnectionIssue issue);

signals:
    void connectionIssueChanged();
    void initialProjectStateChanged();
    void initialStageLoadInFlightChanged();
    void signedOut();

private:
    std::optional<VornConnectionIssue> connectionIssue_;
    bool initialProjectResolved_ = false;
    bool initialProjectResponsive_ = false;
    std::string initialProjectError_;
    bool initialProjectNeedsSignIn_ = false;
    bool initialStageLoadInFlight_ = false;
    bool projectDocumentApplied_ = false;
    bool startUpScopeNamed_ = false;

    // Settles the start-up when both a stage and a document have arrived;
    // true when that changed the state.
    bool settleWhenLoaded();
};

}  // namespace tovel::editor
