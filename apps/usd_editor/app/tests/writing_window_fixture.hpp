#pragma once

// The real window over the served Garden copy (EditorWindowFixture), with
// every status line the model wrote kept in order: tests that edit wait for
// the queue to settle and count the outcomes they caused.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "apps/usd_editor/app/tests/editor_window_fixture.hpp"
#include "libs/base/project_server_flush.hpp"

namespace tovel::editor {

class WritingWindowFixture : public EditorWindowFixture {
protected:
    void SetUp() override {
        EditorWindowFixture::SetUp();
        QObject::connect(model_.get(), &EditorModel::statusChanged, [this] { statuses_.push_back(model_->status()); });
    }
    // Nothing in flight or waiting, and nothing the helper refused.
    ::testing::AssertionResult settledWithoutFailure() {
        if (!QTest::qWaitFor([&] { return !model_->submitInFlight() && model_->pendingOperations().empty(); },
                             kChildWaitCap)) {
            return ::testing::AssertionFailure() << "still busy: " << model_->status();
        }
        for (const std::string& status : statuses_) {
            if (status.rfind("Live edit", 0) == 0 || status.find("failed") != std::string::npos) {
                return ::testing::AssertionFailure() << status;
            }
        }
        return ::testing::AssertionSuccess();
    }
    // Before a test reads the project's files: the server writes the edits it
    // has acknowledged (its edit log saves them in the background).
    void flushProjectFiles() const { EXPECT_EQ(flush_project_files(project_), ""); }
    // Every layer of the project copy as the server saved it, one after another.
    std::string allLayers() const {
        flushProjectFiles();
        std::string text;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(project_)) {
            if (entry.path().extension() != ".usda") continue;
            std::ifstream in(entry.path());
            text += std::string((std::istreambuf_iterator<char>(in)), {});
        }
        return text;
    }
    long count(const std::string& status) const { return std::count(statuses_.begin(), statuses_.end(), status); }

    std::vector<std::string> statuses_;
};

}  // namespace tovel::editor
