#pragma once

// A controller over a folder the test owns: a `codex` and a `claude` that
// are the stand-in agent script (scripts/sample-agent/agent), configured as
// the agents' paths, user defaults in the folder, and
// a manual scheduler for the 5 s SIGKILL. The stand-in notes its arguments,
// working directory, environment and process ids beside itself.

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>

#include "apps/usd_editor/model/agent/agent_prompt_controller.hpp"
#include "apps/usd_editor/model/settings/user_defaults.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"

namespace tovel::editor {

inline QApplication& agentTestApplication() {
    static int argc = 1;
    static char name[] = "tovel_editor_agent_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// An agent in the system folders is found whatever the test's own paths say.
inline bool systemAgentInstalled() {
    for (const char* path : {"/usr/local/bin/codex", "/usr/bin/codex", "/usr/local/bin/claude", "/usr/bin/claude"}) {
        if (std::filesystem::exists(path)) return true;
    }
    return false;
}

// A cap on waiting for a child, never a margin.
inline constexpr int kAgentWaitCap = 60000;

class AgentControllerFixture : public ::testing::Test {
protected:
    using Phase = AgentPromptController::Phase;

    void SetUp() override {
        agentTestApplication();
        std::filesystem::create_directories(bin());
        defaults_ = std::make_unique<UserDefaults>(folder_.path() / "settings.json");
        // The configured programs come first: an agent installed on this
        // machine is never the one a test starts.
        defaults_->setText("vorn.agentPrompt.codexPath", (bin() / "codex").string());
        defaults_->setText("vorn.agentPrompt.claudePath", (bin() / "claude").string());
        controller_ = makeController();
    }
    void TearDown() override { controller_.reset(); }

    std::filesystem::path bin() const { return folder_.path() / "bin"; }
    void installAgent(const char* name) {
        std::filesystem::copy_file(TOVEL_SAMPLE_AGENT, bin() / name,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(bin() / name, std::filesystem::perms::owner_all);
    }
    std::unique_ptr<AgentPromptController> makeController() {
        AgentPromptServices services;
        services.defaults = defaults_.get();
        services.scheduler = &scheduler_;
        services.log = [this](const std::string& line) { logged_.push_back(line); };
        services.searchPaths = [this] {
            return AgentSearchPaths{(folder_.path() / "home").string(), bin().string(), ""};
        };
        services.openURL = [this](const std::string& url) { opened_.push_back(url); };
        return std::make_unique<AgentPromptController>(services);
    }
    static VornAgentAuthoringScope scope() {
        VornAgentAuthoringScope scope;
        scope.serverURL = "http://127.0.0.1:9";
        scope.authToken = "secret-session-token";
        scope.projectId = "proj";
        scope.workspaceId = "main";
        scope.scenePath = "/p/Scenes/Main.usda";
        scope.selectedPaths = {"/World/Cube"};
        return scope;
    }
    void submit(const std::string& request) {
        controller_->setPrompt(request);
        controller_->submit(scope());
    }
    bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, kAgentWaitCap); }
    bool waitForEnd() {
        return waitFor([this] { return controller_->phase() != Phase::running; }) &&
               waitFor([this] { return controller_->agentRunCount() == 0; });
    }
    std::string noted(const char* name) const {
        std::ifstream in(bin() / name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<std::string> notedArguments() const {
        std::vector<std::string> arguments;
        std::string all = noted("agent-args");
        std::size_t start = 0;
        for (std::size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1) {
            arguments.push_back(all.substr(start, end - start));
        }
        return arguments;
    }
    // No process of the agent's group is left running. A member reparented
    // to init stays a zombie until init reaps it, which is not ours to wait
    // for, so zombies do not count; a member still on its way out is waited
    // for (with the cap).
    bool groupGone() {
        std::istringstream pids(noted("agent-pids"));
        pid_t pid = 0, group = 0;
        pids >> pid >> group;
        if (group <= 0) return false;
        return waitFor([group] {
            for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
                std::ifstream stat(entry.path() / "stat");
                std::string line;
                if (!std::getline(stat, line)) continue;
                // pid (comm) state ppid pgrp ...: comm may hold spaces, so read after its ')'.
                std::istringstream rest(line.substr(line.rfind(')') + 1));
                char state = 0;
                pid_t parent = 0, memberGroup = 0;
                rest >> state >> parent >> memberGroup;
                if (memberGroup == group && state != 'Z' && state != 'X') return false;
            }
            return true;
        });
    }
    std::filesystem::path agentFolder() const {
        std::string path = noted("agent-cwd");
        while (!path.empty() && path.back() == '\n') path.pop_back();
        return path;
    }

    TemporaryFolder folder_;
    std::unique_ptr<UserDefaults> defaults_;
    ManualMonotonicClock clock_;
    ManualScheduler scheduler_{clock_};
    std::vector<std::string> logged_;
    std::vector<std::string> opened_;
    std::unique_ptr<AgentPromptController> controller_;
};

}  // namespace tovel::editor
