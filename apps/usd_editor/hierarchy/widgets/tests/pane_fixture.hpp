/*
 * A test calls show with a stage, then drives the pane with synthetic mouse and drag events and
 * reads the outcome from the row model or from calls_. show makes the model, sets the stage and
 * publishes the client document before it creates the pane, so the pane starts over a published
 * document. Callbacks that change something append a line to calls_, while the ones that ask
 * something answer from the model, from presences_ or with a fixed value. The row helpers
 * dereference pane_, so they need show to have run first.
 */
#pragma once

// A hierarchy pane over a real model in an offscreen QApplication, with the
// manual scheduler and clock and every action recorded.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QToolButton>
#include <QMimeData>
#include <QUrl>
#include <QSignalSpy>
#include <QTest>

#include "apps/usd_editor/hierarchy/tests/hierarchy_test_trees.hpp"
#include "apps/usd_editor/hierarchy/widgets/hierarchy_pane.hpp"
#include "apps/usd_editor/hierarchy/widgets/hierarchy_row_delegate.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/tests/model_fixture.hpp"

namespace tovel::editor::testing {

// The first call creates the application and later calls return the same one, since Qt allows a
// single instance per process. QApplication keeps referring to argc and argv for its whole life,
// so both are static, and argv ends with a null pointer as in main. The object is never deleted,
// so it outlives every widget.
inline QApplication& widgetsTestApplication() {
    static int argc = 1;
    static char name[] = "tovel_hierarchy_widgets_test";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

constexpr int kWaitCap = 60000;  // a cap on waiting for a child's result, never a margin
constexpr std::uint64_t kMs = 1'000'000;

class PaneFixture : public ModelFixture {
protected:
    void SetUp() override {
        // The application has to exist before any widget is constructed.
        widgetsTestApplication();
        defaults_ = std::make_unique<UserDefaults>(folder_.path() / "settings.json");
    }
    void TearDown() override {
        // The pane works on the model, so it goes first. Resetting it here also destroys it while
        // calls_ and presences_ still exist; they are declared after pane_, so the fixture's own
        // destructor would destroy them before it.
        pane_.reset();
        model_.reset();
    }

    // Records each action as one line.
    HierarchyPaneActions recordingActions() {
        HierarchyPaneActions actions;
        // Each callback below keeps its own copy of record, which holds the fixture pointer, so
        // lines land in calls_ in the order the pane makes its calls.
        const auto record = [this](std::string line) { calls_.push_back(std::move(line)); };
        // The model is read when the pane asks, not when the actions are built. That matters
        // because show(stage) calls recordingActions before model_ is created. With nothing
        // selected the parent is "/World".
        actions.addPrimParentPath = [this] {
            const std::string& primary = model_->session().sceneSelection().primaryPath();
            return primary.empty() ? std::string("/World") : primary;
        };
        actions.addPrim = [record](const std::string& kind, const std::string& base, const std::string& parent) {
            record("addPrim " + kind + " " + base + " " + parent);
        };
        actions.deletePrim = [record](const std::string& path) { record("delete " + path); };
        actions.duplicatePrim = [record](const std::string& path) { record("duplicate " + path); };
        actions.renamePrim = [record](const std::string& path) { record("rename " + path); };
        // Sources keep their given order: /A and /B moved under /C give "reparent /A /B -> /C".
        actions.reparentPrims = [record](const std::vector<std::string>& sources, const std::string& target) {
            std::string line = "reparent";
            for (const auto& source : sources) line += " " + source;
            record(line + " -> " + target);
        };
        // A missing layer is written as a dash, so resetting /A without one gives "reset /A -".
        actions.resetOverride = [record](const std::string& path, const std::optional<std::string>& layer) {
            record("reset " + path + " " + layer.value_or("-"));
        };
        actions.openOnWeb = [record](const std::string& path) { record("web " + path); };
        actions.copyWebLink = [record](const std::string& path) { record("link " + path); };
        actions.frameSelection = [record] { record("frame"); };
        // The line puts the payload before the target, the reverse of the parameter order.
        actions.assetDrop = [record](const std::string& target, const std::string& payload) {
            record("drop " + payload + " -> " + target);
        };
        actions.fileDrop = [record](const std::string& target, const std::vector<std::string>& files) {
            std::string line = "files";
            for (const std::string& file : files) line += " " + file;
            record(line + " -> " + target);
        };
        // Returns a copy of presences_ as it is at the time of the call, so a test can change the
        // map after the pane is built.
        actions.remoteSelectionPresencesByPath = [this] { return presences_; };
        actions.layerPresenceSnapshot = [] { return std::map<std::string, std::vector<RemoteSelectionPresence>>{}; };
        actions.addLayer = [record](const std::string& name) { record("addLayer " + name); };
        actions.setActiveLayer = [record](const UsdLayerInfo& layer) { record("active " + layer.identifier); };
        actions.setLayerMuted = [record](const UsdLayerInfo& layer, bool muted) {
            record("muted " + layer.identifier + (muted ? " true" : " false"));
        };
        // Says yes for every layer and leaves no line in calls_; only the merge callback below
        // records.
        actions.canMergeLayerDown = [](const UsdLayerInfo&) { return true; };
        actions.confirmMergeLayerDown = [record](const UsdLayerInfo& layer) { record("merge " + layer.identifier); };
        actions.confirmClearLayer = [record](const UsdLayerInfo& layer) { record("clear " + layer.identifier); };
        actions.confirmRemoveLayer = [record](const UsdLayerInfo& layer) { record("confirmRemove " + layer.identifier); };
        actions.removeLayer = [record](const UsdLayerInfo& layer) { record("remove " + layer.identifier); };
        actions.moveLayer = [record](const UsdLayerInfo& layer, int index) {
            record("move " + layer.identifier + " " + std::to_string(index));
        };
        return actions;
    }

    // A model showing `stage`, with its client document published, and the
    // pane over it in a shown window.
    void show(StageInspection stage, HierarchyPaneActions actions) {
        model_ = makeModel();
        model_->setStage(std::move(stage));
        // Must follow setStage, so that the published document is the one for this stage.
        publishDocument();
        pane_ = std::make_unique<HierarchyPane>(*model_, scheduler_, clock_, std::move(actions));
        pane_->resize(320, 600);
        pane_->show();
        // A failed assertion returns from show only, not from the test that called it. Row
        // positions are read from the list's layout afterwards, which is why the window has to be
        // up first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane_.get()));
    }
    void show(StageInspection stage) { show(std::move(stage), recordingActions()); }

    void publishDocument() {
        // The spy has to exist before the scheduler moves, because the signal may arrive during
        // advance itself. wait notices only signals emitted after it starts, so it is skipped when
        // one has already been counted; otherwise it would sit out the whole cap and fail.
        QSignalSpy published(&model_->clientDocument(), &EditorClientDocumentState::snapshotChanged);
        scheduler_.advance(8 * kMs);
        if (published.count() == 0) {
            ASSERT_TRUE(published.wait(kWaitCap));
        }
    }

    std::vector<std::string> rowPaths() const {
        std::vector<std::string> paths;
        auto& rows = pane_->rowModel();
        for (int i = 0; i < rows.rowCount(); ++i) {
            paths.push_back(rows.index(i).data(HierarchyRowModel::PathRole).toString().toStdString());
        }
        return paths;
    }
    // The point is in viewport coordinates: the given x and the vertical middle of the row. An
    // unknown path is reported as a failure but does not stop the test; the row is then -1 and the
    // rectangle empty.
    QPoint rowPoint(const std::string& path, int x = 120) {
        const int row = pane_->rowModel().indexOfPath(path);
        EXPECT_GE(row, 0) << path;
        const QRect rect = pane_->listView().visualRect(pane_->rowModel().index(row));
        return QPoint(x, rect.center().y());
    }
    void clickRow(const std::string& path, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Item views receive their mouse events on the viewport, so the click is sent there and
        // not to the list itself.
        QTest::mouseClick(pane_->listView().viewport(), Qt::LeftButton, modifiers, rowPoint(path));
    }
    // A path with no row counts as not selected and reports no failure.
    bool rowSelected(const std::string& path) const {
        const int row = pane_->rowModel().indexOfPath(path);
        return row >= 0 && pane_->rowModel().index(row).data(HierarchyRowModel::SelectedRole).toBool();
    }
    // A text drop on a row, as the platform delivers it.
    // A drag carrying `text`, and the local files when any are given.
    void dropText(const std::string& path, const std::string& text, const std::vector<std::string>& files = {}) {
        QMimeData mime;
        mime.setText(QString::fromStdString(text));
        QList<QUrl> urls;
        for (const std::string& file : files) urls << QUrl::fromLocalFile(QString::fromStdString(file));
        // URLs are set only when files were given, so a plain text drag answers false to hasUrls.
        if (!urls.isEmpty()) mime.setUrls(urls);
        QWidget* target = pane_->listView().viewport();
        const QPointF at = rowPoint(path);
        // The enter event comes before the drop, as in a real drag, so the view can prepare or
        // accept first. Both events point at the local mime object, and pending events are
        // processed before it goes out of scope.
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<EditorModel> model_;
    std::unique_ptr<HierarchyPane> pane_;
    std::vector<std::string> calls_;
    std::map<std::string, std::vector<RemoteSelectionPresence>> presences_;
};

// Fills only the root prims from the paths; everything else in the inspection keeps its default.
inline StageInspection stageOf(const std::vector<std::string>& paths) {
    StageInspection stage;
    stage.rootPrims = primTree(paths);
    return stage;
}

}  // namespace tovel::editor::testing
