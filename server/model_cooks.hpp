#pragma once

// Models stored by uploads, cooked for the runtime on the server's own
// thread: the upload is answered at once (`pending`), and the project
// listing says `cooked` once the cook cache holds the model. One thread, in
// the order the models came; a model queued again while it waits is cooked
// once.

#include "server/worker_pool.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tovel::server {

class ModelCooks {
public:
    // What cooks one model; true when it gave a payload. The server's cooks
    // the file into the cook cache under the asset name.
    using Cook = std::function<bool(const std::filesystem::path& file, const std::string& asset_name)>;

    explicit ModelCooks(Cook cook = default_cook(), std::size_t capacity = 256);

    // Marks the model not cooked and queues its cook; false (the model stays
    // not cooked) when the queue is full.
    bool queue(const std::filesystem::path& file, const std::string& asset_name);
    // The file is gone: nothing is known of whatever takes its name next.
    void forget(const std::filesystem::path& file);
    // True once the model's latest cook gave a payload, false while it waits
    // or when it gave none; none for a file no upload queued.
    [[nodiscard]] std::optional<bool> cooked(const std::filesystem::path& file) const;

    [[nodiscard]] static Cook default_cook();

private:
    struct State {
        std::uint64_t queued = 0;  // the newest queueing
        bool cooked = false;
    };

    Cook cook_;
    mutable std::mutex mutex_;
    std::map<std::string, State> models_;
    std::uint64_t next_ = 0;
    // Last: its thread is joined before what the tasks use goes.
    WorkerPool thread_;
};

}  // namespace tovel::server
