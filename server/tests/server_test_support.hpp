#pragma once

// A project package in a fresh folder, its cooked snapshot side file, and
// collectors that wait (bounded) for what streams deliver.

#include "engine/core/scene/cooked_scene.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tovel::server::testing {

// A TCP connection to 127.0.0.1:<port>, or -1.
[[nodiscard]] int connect_loopback(int port);

// Makes <folder>/<name>.tovelproject and returns its manifest id.
std::string make_project(const std::filesystem::path& package, const std::string& name);

// Replaces the scene file with a scene holding one entity, /World/Spinner,
// with a transform and a render shape, for servers that cook.
void write_entity_scene(const std::filesystem::path& scene);
// A World holding a Jar on a Shelf, an empty Table, and a Lamp whose
// relationship aims at the Jar: moving the Jar also fixes the Lamp's target.
void write_aimed_jar_scene(const std::filesystem::path& scene);

// A scene of `bytes` or more: /World/Gen<i> entities, each with a render
// shape and the Transform component the editor gives every entity, written
// as the stage store writes them.
void write_generated_scene(const std::filesystem::path& scene, std::size_t bytes);

// A snapshot of `count` entities named /World/E<i>.
CookedSceneSnapshot sample_snapshot(int count);
void write_snapshot(const std::filesystem::path& scene, const CookedSceneSnapshot& snapshot);

// Values arriving on other threads; waits are bounded so a fault fails the
// test instead of hanging it.
template <class T>
class Collector {
public:
    void add(T value) {
        {
            std::lock_guard lock(mutex_);
            values_.push_back(std::move(value));
        }
        changed_.notify_all();
    }
    // True once at least `count` values arrived (waits at most 20 s).
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return values_.size() >= count; });
    }
    bool wait_until(const std::function<bool(const std::vector<T>&)>& done) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return done(values_); });
    }
    std::vector<T> values() const {
        std::lock_guard lock(mutex_);
        return values_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<T> values_;
};

}  // namespace tovel::server::testing
