#pragma once

#include "apps/player/native/native_asset_renderer.hpp"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovel::runtime::testing {

// One renderer completion as the fetch client called it.
struct RecordedCompletion {
    std::string entry;  // "mesh_blob", "mesh", "collision", "sound", "texture_artifact", "texture_blob", "font"
    std::string id;
    std::string hash;
    std::uint64_t size = 0;
    std::string bytes;
    std::string usage;
    std::string recipe_key;
    bool final = false;
    NativeSoundArtifact sound;
    std::thread::id thread;
};

// Installs itself as the process's renderer entries and records every call.
class RecordingRenderer {
public:
    RecordingRenderer();
    ~RecordingRenderer();

    [[nodiscard]] std::vector<RecordedCompletion> completions() const;
    [[nodiscard]] std::vector<std::string> queries() const;

    bool resolve_mesh_answer = false;
    int note_texture_answer = 0;
    int coalesce_answer = 0;

private:
    void record(RecordedCompletion completion);
    mutable std::mutex mutex_;
    std::vector<RecordedCompletion> completions_;
    std::vector<std::string> queries_;
};

}  // namespace tovel::runtime::testing
