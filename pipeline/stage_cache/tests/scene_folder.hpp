#pragma once

// A fresh folder per test under the system's temporary folder, removed at the
// end, with helpers to write small text layers into it. Names carry the
// process id and a counter, so tests running side by side never share files
// (the layer registry and the stage cache are process-wide).

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace tovel::test {

class SceneFolder {
public:
    SceneFolder() {
        static std::atomic<int> counter{0};
        root_ = std::filesystem::temp_directory_path() /
                ("tovel_stage_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    ~SceneFolder() {
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    SceneFolder(const SceneFolder&) = delete;
    SceneFolder& operator=(const SceneFolder&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::string path(const std::string& relative) const { return (root_ / relative).string(); }

    std::string write(const std::string& relative, const std::string& text) const {
        const std::filesystem::path file = root_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }
    std::string read(const std::string& relative) const {
        std::ifstream in(root_ / relative, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::filesystem::path root_;
};

// A text layer with the given sublayers and body.
inline std::string usda(const std::string& sublayers_and_data, const std::string& body) {
    std::string text = "#usda 1.0\n";
    if (!sublayers_and_data.empty()) text += "(\n" + sublayers_and_data + "\n)\n";
    return text + "\n" + body;
}

}  // namespace tovel::test
