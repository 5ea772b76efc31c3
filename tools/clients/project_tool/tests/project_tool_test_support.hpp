#pragma once

// What the project tool tests share: whole-file text helpers and a fixture
// with a temporary folder per test that runs the tool in-process.

#include "tools/clients/project_tool/project_tool.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tovel::client::testing {

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// A fresh folder for each test (the test's name and the process id keep
// parallel runs apart) holding the package "Demo.tovelproject".
class ProjectToolFixture : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("tovel-project-tool-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        project_ = root_ / "Demo.tovelproject";
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    ToolRun run(const std::vector<std::string>& words, const ProjectHistoryOperations& history) {
        const std::vector<std::string_view> arguments(words.begin(), words.end());
        std::ostringstream out, err;
        ToolRun result;
        result.status = run_project_tool(arguments, history, out, err);
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    std::filesystem::path root_;
    std::filesystem::path project_;
};

}  // namespace tovel::client::testing
