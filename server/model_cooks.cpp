/*
 * Keeps one entry per normalized path, telling whether the newest cook queued for it gave a
 * payload. queue() stamps the entry with a fresh ticket and posts a task, which compares tickets
 * before and after cooking and records its result only while its own is still current. The mutex
 * guards the map and the counter but is not held during a cook.
 */
#include "server/model_cooks.hpp"

#include "pipeline/cook/mesh_asset_cook.hpp"

namespace tovel::server {

namespace fs = std::filesystem;

namespace {

std::string key_of(const fs::path& file) { return file.lexically_normal().string(); }

}  // namespace

ModelCooks::ModelCooks(Cook cook, std::size_t capacity) : cook_(std::move(cook)), thread_(1, capacity) {
    thread_.start();
}

ModelCooks::Cook ModelCooks::default_cook() {
    return [](const fs::path& file, const std::string& asset_name) {
        return cook_mesh_asset_payload_from_file(file, asset_name).has_value();
    };
}

bool ModelCooks::queue(const fs::path& file, const std::string& asset_name) {
    const std::string key = key_of(file);
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(mutex_);
        ticket = ++next_;
        // Written before the task is posted, since a task that finds no entry returns without
        // cooking. With tickets 1 and 2 waiting for one path, the first task finds 2 here and
        // leaves the work to the second.
        models_[key] = State{ticket, false};
    }
    return thread_.try_post([this, key, file, asset_name, ticket] {
        // Queued again since (the later task cooks the newer bytes), or
        // forgotten: nothing to do, and no entry is made again.
        const auto current = [&] {
            const auto found = models_.find(key);
            return found != models_.end() && found->second.queued == ticket;
        };
        {
            std::lock_guard lock(mutex_);
            if (!current()) return;
        }
        bool done = false;
        try {
            done = cook_(file, asset_name);
        } catch (const std::exception&) {
            done = false;  // a model that does not cook stays not cooked
        }
        // The lock was released for the cook, so queue() or forget() may have changed the entry
        // meanwhile.
        std::lock_guard lock(mutex_);
        if (current()) models_[key].cooked = done;
    });
}

void ModelCooks::forget(const fs::path& file) {
    std::lock_guard lock(mutex_);
    models_.erase(key_of(file));
}

std::optional<bool> ModelCooks::cooked(const fs::path& file) const {
    std::lock_guard lock(mutex_);
    const auto found = models_.find(key_of(file));
    if (found == models_.end()) return std::nullopt;
    return found->second.cooked;
}

}  // namespace tovel::server
