#pragma once

// What a test's model is given, and the configuration of a model that knows
// its project only through a project server. Every editor test builds its
// model from these, so a service the model gains later has one place to be
// stubbed.

#include <functional>
#include <string>

#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

// The test's defaults, scheduler, clock and log. Signed out: without a token
// store the model finds no session token and forgets none.
inline EditorModelServices testModelServices(UserDefaults& defaults, Scheduler& scheduler, MonotonicClock& clock,
                                             std::function<void(const std::string&)> log) {
    EditorModelServices services;
    services.defaults = &defaults;
    services.scheduler = &scheduler;
    services.clock = &clock;
    services.log = std::move(log);
    return services;
}

// The project `projectId` at `serverURL`, its main scene named by its path
// in the project and no local project folder; the edit helper leads nowhere.
inline EditorConfiguration hostedTestConfiguration(const std::string& settingsFolder, const std::string& serverURL,
                                                   const std::string& projectId) {
    EditorConfiguration configuration = EditorConfiguration::defaults({"editor"}, settingsFolder);
    configuration.projectServerURL = serverURL;
    configuration.editClientPath = "/nonexistent/tovel_edit_client";
    configuration.projectId = projectId;
    configuration.projectPath = "";
    configuration.scenePath = "Scenes/Main.usda";
    return configuration;
}

}  // namespace tovel::editor
