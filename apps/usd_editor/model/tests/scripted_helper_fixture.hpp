#pragma once

// A model whose edit helper is the scripted stand-in: each command is
// answered with the next line of a script (or the helper exits, for an
// "EXIT <code>" line), and every line the helper reads is recorded. The
// inspector leads nowhere, so a stage reload shows as a new refresh
// generation. Every status the model writes is kept in order.

#include <QtTest/QTest>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/usd_editor/model/tests/prim_tables.hpp"
#include "apps/usd_editor/model/tests/edits_fixture.hpp"
#include "apps/usd_editor/model/tests/model_fixture.hpp"

namespace tovel::editor {

// One reply line of the edit helper.
inline std::string reply(bool accepted, std::uint64_t revision, const std::string& message) {
    return std::string("{\"accepted\":") + (accepted ? "true" : "false") + ",\"revision\":" +
           std::to_string(revision) + ",\"message\":\"" + message + "\"}";
}

class ScriptedHelperFixture : public ModelFixture {
protected:
    // Generous: only a broken build waits this long.
    static constexpr int kWaitCap = 30'000;

    void SetUp() override {
        ModelFixture::SetUp();
        ::setenv("EDITOR_STANDIN_MODE", "scripted", 1);
        ::setenv("EDITOR_STANDIN_SCRIPT", scriptFile().c_str(), 1);
        ::setenv("EDITOR_STANDIN_RECORD", recordFile().c_str(), 1);
        script({});
    }
    void TearDown() override {
        model_.reset();
        ::unsetenv("EDITOR_STANDIN_SCRIPT");
        ::unsetenv("EDITOR_STANDIN_RECORD");
        ::setenv("EDITOR_STANDIN_MODE", "record", 1);
    }
    std::string scriptFile() const { return (folder_.path() / "script").string(); }
    std::string recordFile() const { return (folder_.path() / "record").string(); }
    void script(const std::vector<std::string>& lines) {
        std::ofstream out(scriptFile(), std::ios::trunc);
        for (const std::string& line : lines) out << line << '\n';
        std::filesystem::remove(scriptFile() + ".position");
    }
    // The command lines the helpers read, pings and quits left out.
    std::vector<std::string> commands() const {
        std::vector<std::string> lines;
        std::ifstream in(recordFile());
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("line:", 0) != 0 || line == "line:ping" || line == "line:quit") continue;
            lines.push_back(line.substr(5));
        }
        return lines;
    }
    std::size_t helperStarts() const {
        std::size_t starts = 0;
        std::ifstream in(recordFile());
        for (std::string line; std::getline(in, line);) starts += line.rfind("pid:", 0) == 0 ? 1 : 0;
        return starts;
    }

    EditorModel& model(StageInspection stage = stageOf({"/World", "/World/Cube", "/World/Lamp", "/World/Box"})) {
        return model(this->configuration(), std::move(stage));
    }
    // The same on another scope (a real project folder, a real inspector).
    EditorModel& model(EditorConfiguration configuration, StageInspection stage) {
        configuration.editClientPath = TOVEL_EDITOR_HELPER_STANDIN;
        configuration.revision = 40;
        model_ = makeModel(configuration);
        QObject::connect(model_.get(), &EditorModel::statusChanged,
                         [this] { statuses_.push_back(model_->status()); });
        model_->setStage(stage);
        indexPrimsOf(model_->stageStore(), stage.prims);
        return *model_;
    }
    bool waitUntil(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, kWaitCap); }
    bool sawStatus(const std::string& status) const {
        return std::find(statuses_.begin(), statuses_.end(), status) != statuses_.end();
    }
    bool waitForStatus(const std::string& status) {
        return waitUntil([&] { return sawStatus(status); });
    }
    // Nothing is in flight and the queue is empty.
    bool waitUntilSettled() {
        return waitUntil([&] { return !model_->submitInFlight() && model_->pendingOperations().empty(); });
    }

    std::unique_ptr<EditorModel> model_;
    std::vector<std::string> statuses_;
};

}  // namespace tovel::editor
