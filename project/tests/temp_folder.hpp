#pragma once

// A fresh folder per test, removed afterwards, and environment variables that
// are restored when the test ends.

#include "project/background_tasks.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace tovel::test {

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        root_ = std::filesystem::temp_directory_path() / ("tovel-test-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    void TearDown() override {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else ::unsetenv(it->first.c_str());
        }
        // A project operation may leave a task writing inside the folder.
        wait_for_project_background_tasks();
        std::filesystem::remove_all(root_);
        for (const std::filesystem::path& sibling : siblings_) std::filesystem::remove_all(sibling);
    }

    // A fresh folder beside the test's own, for what must lie outside it
    // (a package linked in, a link's target); removed with it.
    std::filesystem::path sibling_folder(const std::string& suffix) {
        std::filesystem::path folder = root_.parent_path() / (root_.filename().string() + "-" + suffix);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        siblings_.push_back(folder);
        return folder;
    }

    void set_env(const std::string& name, const char* value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) ::setenv(name.c_str(), value, 1);
        else ::unsetenv(name.c_str());
    }

    static void write(const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    std::filesystem::path root_;
    std::vector<std::filesystem::path> siblings_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A folder one test program shares, made fresh when it is made and removed
// when the program ends. CTest runs each test as a process of its own, so a
// folder named by the process would otherwise stay behind for every test.
class ProcessFolder {
public:
    explicit ProcessFolder(const std::string& prefix)
        : owner_(::getpid()), path_(std::filesystem::temp_directory_path() / (prefix + std::to_string(owner_))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ProcessFolder() {
        // A forked child that exits normally must not take its parent's folder.
        if (::getpid() != owner_) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ProcessFolder(const ProcessFolder&) = delete;
    ProcessFolder& operator=(const ProcessFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    pid_t owner_;
    std::filesystem::path path_;
};

inline std::span<const std::byte> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::byte*>(text.data()), text.size()};
}

inline std::string text_of(const std::optional<std::vector<std::byte>>& bytes) {
    if (!bytes) return "<none>";
    return {reinterpret_cast<const char*>(bytes->data()), bytes->size()};
}

}  // namespace tovel::test
