// The start-up sheet's buttons on the real editor window, against the real
// project server: Retry once a server answers at the address the sheet names,
// Choose Project leaving for the project sheet, Request Access sending the
// request and showing it pending; a project folder named at start opening
// the project the server serves from it, and never another one instead.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "apps/usd_editor/app/overlay/startup_blocking_overlay.hpp"
#include "apps/usd_editor/app/tests/editor_window_fixture.hpp"
#include "apps/usd_editor/app/window/content_view.hpp"
#include "apps/usd_editor/model/refresh/connection_issues.hpp"

namespace tovel::editor {
namespace {

// Each test reopens the editor window with its own configuration, because the start-up under test
// runs when the window is shown. The waits go through signal spies that run the event loop, so the
// server's answers arrive during them and each wait has a cap.
class StartupSheetActions : public EditorWindowFixture {
protected:
    StartupBlockingOverlay& sheet() { return window_->contentView().startupOverlay(); }
    // The blocking check comes before any event loop runs, so it sees the start-up still under
    // way.
    void showHosted() {
        reopen(hostedConfiguration());
        window_->resize(1280, 800);
        window_->show();
        ASSERT_TRUE(isStartupBlocking(*model_));
    }
    // Until the model shows an issue of `code`, or the start-up settles.
    void waitForIssue(const std::string& code) {
        // The condition is read before each wait, so an issue registered earlier counts, and the
        // loop ends when a wait times out. Settling without an issue ends it too, which the
        // assertions below then report with the model's status.
        QSignalSpy changed(model_.get(), &EditorModel::connectionIssueChanged);
        while (!(model_->connectionIssue() && model_->connectionIssue()->code == code) &&
               !model_->initialProjectResolved() && changed.wait(kChildWaitCap)) {
        }
        ASSERT_TRUE(model_->connectionIssue()) << model_->status();
        ASSERT_EQ(model_->connectionIssue()->code, code) << model_->status();
    }
    // The editor started as `TovelUsdEditor --project <folder>` against the
    // fixture's server.
    void showFolder(const std::string& folder) {
        // The folder goes through the real command-line parser, so the test covers how the
        // argument is read as well as what the window does with it.
        EditorConfiguration configuration = parseEditorConfiguration(
            {"editor", "--project", folder, "--project-server-url", "http://" + address_, "--address", address_},
            folder_.path().string());
        configuration.inspectorPath = "/nonexistent/tovel_usd_inspector";
        configuration.editClientPath = TOVEL_EDITOR_EDIT_CLIENT;
        reopen(configuration);
        window_->resize(1280, 800);
        window_->show();
    }
    void waitUntilResolved() {
        // The spy exists before the first check, and a start-up that has already resolved skips
        // the wait altogether.
        QSignalSpy changed(model_.get(), &EditorModel::initialProjectStateChanged);
        while (!model_->initialProjectResolved() && changed.wait(kChildWaitCap)) {
        }
        ASSERT_TRUE(model_->initialProjectResolved()) << model_->status();
    }
};

TEST_F(StartupSheetActions, NoServerNamesTheAddressAndRetryOpensTheProjectOnceOneAnswers) {
    // Gone before the window asks: nothing answers at its address.
    server_->stop();
    server_.reset();
    showHosted();
    waitForIssue("network_unavailable");
    EXPECT_EQ(sheet().titleLabel().text(), "Vorn could not connect");
    const std::string port = address_.substr(address_.rfind(':') + 1);
    EXPECT_EQ(sheet().hintLabel().text().toStdString(),
              "Nothing answered at http://" + address_ +
                  ". Start the project server there: tovel_project_server --address 127.0.0.1:" + port +
                  " <Project.tovelproject>, then Retry.");
    EXPECT_TRUE(sheet().hintLabel().isVisible());
    ASSERT_NE(sheet().primaryButton(), nullptr);
    ASSERT_EQ(sheet().primaryButton()->text(), "Retry");

    // The same address, now answering.
    RunningProjectServer again = startProjectServerWithArguments(
        TOVEL_EDITOR_PROJECT_SERVER,
        {"--address", address_, "--projects-root", (folder_.path() / "none").string(), project_.string()});
    // The fixture takes the process over before the assertion, so a failed start still leaves it
    // owned by the fixture; only the process is moved, and the address stays readable.
    server_ = std::move(again.process);
    // Retry asks the address the sheet already names, so a server that came up on another port
    // would make the click below prove nothing.
    ASSERT_EQ(again.address, address_) << server_->standardError();
    QTest::mouseClick(sheet().primaryButton(), Qt::LeftButton);
    // The issue goes before the retry runs.
    EXPECT_FALSE(model_->connectionIssue() && model_->connectionIssue()->code == "network_unavailable");
    waitUntilResolved();
    EXPECT_FALSE(sheet().isVisible());
    // Prims in the stage show that the retry loaded the project and did not merely hide the sheet.
    EXPECT_FALSE(model_->stage().rootPrims.empty());
}

TEST_F(StartupSheetActions, ChooseProjectLeavesTheStartUpForTheProjectSheet) {
    showHosted();
    // The issue is classified from a status and code given here, so the test does not depend on
    // the server refusing a request.
    model_->registerConnectionIssue(classifyConnectionIssue(400, std::string("project_context_required"), false,
                                                            std::nullopt, ""));
    ASSERT_NE(sheet().primaryButton(), nullptr);
    EXPECT_EQ(sheet().primaryButton()->text(), "Choose Project");
    EXPECT_EQ(sheet().messageLabel().text(), "Select one of your Vorn projects to continue.");
    EXPECT_TRUE(sheet().hintLabel().isHidden());
    // The whole message shows at once, not only its first line.
    EXPECT_GE(sheet().messageLabel().height(),
              sheet().messageLabel().heightForWidth(sheet().messageLabel().width()));
    QTest::mouseClick(sheet().primaryButton(), Qt::LeftButton);
    // One click has to do all of this at once: drop the issue, end the blocking and open the
    // browser. If the issue stayed, the start-up sheet would still cover the window the project
    // sheet belongs to.
    EXPECT_FALSE(model_->connectionIssue());
    EXPECT_FALSE(isStartupBlocking(*model_));
    EXPECT_FALSE(sheet().isVisible());
    EXPECT_TRUE(model_->projectBrowser().showProjectBrowser());
    EXPECT_EQ(model_->projectBrowser().projectBrowserMode(), ProjectConnectionMode::open);
    EXPECT_EQ(model_->status(), "Choose a project");

    // The sheet's own Cancel closes it for good.
    QWidget* sheetWindow = nullptr;
    // The project sheet may appear only after events have run, so the lookup is repeated until a
    // visible one is found; the pointer it leaves is used below.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        sheetWindow = window_->findChild<QWidget*>(QStringLiteral("projectConnectionBrowserSheet"));
        return sheetWindow != nullptr && sheetWindow->isVisible();
    }, kChildWaitCap));
    auto* cancel = sheetWindow->findChild<QAbstractButton*>(QStringLiteral("header.close"));
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    // Events run before the flag is read and once more before the windows are listed, so a sheet
    // that opened itself again would be seen.
    QTest::qWait(0);
    EXPECT_FALSE(model_->projectBrowser().showProjectBrowser());
    QApplication::processEvents();
    // Looks through the application's top-level windows by object name, so a second sheet counts
    // as well as the first; a hidden one that still exists is allowed.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(top->isVisible() && top->objectName() == "projectConnectionBrowserSheet");
    }
}

TEST_F(StartupSheetActions, RequestAccessSendsTheRequestAndShowsItPending) {
    showHosted();
    // The start-up is allowed to finish first, so that its own result does not arrive later and
    // replace the issue registered below.
    waitUntilResolved();
    VornConnectionProject project;
    // The id of the project the fixture's server really serves, so the access request names one it
    // knows.
    project.id = "garden-sample-0001";
    project.name = "Garden";
    model_->registerConnectionIssue(
        classifyConnectionIssue(403, std::string("project_access_denied"), false, project, ""));
    model_->connectionIssues().requireSignIn(*model_->connectionIssue());
    model_->connectionIssues().markProjectResponsive();
    // The project had already resolved, so the calls above must bring the blocking state back
    // before there is a sheet to press.
    ASSERT_TRUE(isStartupBlocking(*model_));
    ASSERT_NE(sheet().primaryButton(), nullptr);
    ASSERT_EQ(sheet().primaryButton()->text(), "Request Access");
    QSignalSpy changed(model_.get(), &EditorModel::connectionIssueChanged);
    QTest::mouseClick(sheet().primaryButton(), Qt::LeftButton);
    // The state is checked before waiting, so an answer handled during the click is not missed.
    // The loop also ends if the issue disappears, which the assertion after it catches.
    while (model_->connectionIssue() && model_->connectionIssue()->primaryAction != VornConnectionAction::none &&
           changed.wait(kChildWaitCap)) {
    }
    ASSERT_TRUE(model_->connectionIssue());
    EXPECT_EQ(model_->connectionIssue()->primaryLabel, "Access Requested");
    EXPECT_EQ(model_->connectionIssue()->message,
              "Your access request is pending. Choose another project while you wait for the owner to approve it.");
    // The title takes the project's name from the issue, so the project must survive the change to
    // pending.
    EXPECT_EQ(model_->connectionIssue()->title, "Garden needs permission");
    EXPECT_EQ(model_->connectionIssue()->secondaryLabel, "Choose Another Project");
    EXPECT_FALSE(model_->status().empty());
    // Nothing is left to press but the way to another project.
    EXPECT_EQ(sheet().primaryButton(), nullptr);
    ASSERT_NE(sheet().secondaryButton(), nullptr);
    EXPECT_EQ(sheet().secondaryButton()->text(), "Choose Another Project");
}

TEST_F(StartupSheetActions, AProjectFolderOpensTheProjectTheServerServesFromIt) {
    // The trailing slash checks that the folder still matches the one the server serves when it is
    // typed in this form.
    showFolder(project_.string() + "/");
    QSignalSpy stage(model_.get(), &EditorModel::stageApplied);
    waitUntilResolved();
    // The project can resolve before its stage is applied, so the prims are waited for separately.
    while (model_->stage().rootPrims.empty() && stage.wait(kChildWaitCap)) {
    }
    EXPECT_EQ(model_->projectId(), "garden-sample-0001");
    EXPECT_FALSE(model_->stage().rootPrims.empty()) << model_->status();
    EXPECT_FALSE(model_->connectionIssue()) << model_->status();
    EXPECT_FALSE(model_->projectBrowser().showProjectBrowser());
}

TEST_F(StartupSheetActions, AFolderTheServerDoesNotServeIsNotReplacedByAnotherProject) {
    // Only a path: nothing is created there, and the server was not started with it.
    const std::string other = (folder_.path() / "Other.tovelproject").string();
    showFolder(other);
    waitUntilResolved();
    QSignalSpy listed(&model_->hostedProjectsStore(), &HostedProjectsStore::hostedProjectsChanged);
    // rfind with position 0 can match only at the start, so this waits until the status begins
    // with those words.
    while (model_->status().rfind("The project server", 0) != 0 && listed.wait(kChildWaitCap)) {
    }
    EXPECT_EQ(model_->status(), "The project server at http://" + address_ + " does not serve " + other +
                                    ". Start tovel_project_server " + other + ", or choose a project it serves.");
    // The server still offers its own project at this point, so an empty id shows that it was not
    // opened in place of the named folder.
    EXPECT_EQ(model_->projectId(), "");
    // The blocking sheet gives way to the project browser, which leaves the choice of another
    // project to the user.
    EXPECT_FALSE(isStartupBlocking(*model_));
    EXPECT_TRUE(model_->projectBrowser().showProjectBrowser());
    EXPECT_EQ(model_->projectBrowser().projectBrowserMode(), ProjectConnectionMode::open);
}

}  // namespace
}  // namespace tovel::editor
