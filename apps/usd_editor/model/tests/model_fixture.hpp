#pragma once

// A model for the controller tests: a defaults file in a fresh folder, the
// manual scheduler and clock, the log captured, no helper programs (their
// paths lead nowhere unless a test sets them).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/tests/captured_log.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"
#include "apps/usd_editor/model/tests/test_model_services.hpp"

namespace tovel::editor {

class ModelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        qtTestApplication();
        defaults_ = std::make_unique<UserDefaults>(folder_.path() / "settings.json");
    }
    EditorConfiguration configuration() const {
        EditorConfiguration configuration = EditorConfiguration::defaults({"editor"}, folder_.path().string());
        configuration.projectServerURL = "";
        configuration.editClientPath = "/nonexistent/tovel_edit_client";
        configuration.inspectorPath = "/nonexistent/tovel_usd_inspector";
        configuration.projectPath = "/work/Garden";
        configuration.scenePath = "/work/Garden/Scenes/Main.usda";
        configuration.projectTimingEnabled = true;
        return configuration;
    }
    // The fixture's defaults, scheduler, clock and log; signed in with "token".
    EditorModelServices services() {
        EditorModelServices services = testModelServices(*defaults_, scheduler_, clock_, log_.sink());
        services.loadSessionToken = [](const std::string&) { return std::string("token"); };
        services.forgetSessionToken = [this](const std::string& server) { forgotten_.push_back(server); };
        services.randomSeed = 11;
        return services;
    }
    std::unique_ptr<EditorModel> makeModel(const EditorConfiguration& configuration) {
        return std::make_unique<EditorModel>(configuration, services());
    }
    std::unique_ptr<EditorModel> makeModel(const EditorConfiguration& configuration, EditorModelServices services) {
        return std::make_unique<EditorModel>(configuration, std::move(services));
    }
    std::unique_ptr<EditorModel> makeModel() { return makeModel(configuration()); }

    TemporaryFolder folder_;
    std::unique_ptr<UserDefaults> defaults_;
    ManualMonotonicClock clock_;
    ManualScheduler scheduler_{clock_};
    CapturedLog log_;
    std::vector<std::string> forgotten_;
};

}  // namespace tovel::editor
