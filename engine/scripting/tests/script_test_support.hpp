#pragma once

// A small world for script tests: a registry, an asset table of script
// modules given as source text, and the script system, with helpers to add
// entities and read what the scripts reported.

#include "engine/core/scene/component_payloads.hpp"
#include "engine/core/binary/cooked_asset_compression.hpp"
#include "engine/scripting/lua_script_impl.hpp"
#include "engine/scripting/lua_script_system.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace tovel::test {

inline CookedAssetBlob script_asset(const std::string& name, std::string_view source) {
    CookedAssetBlob blob;
    blob.asset_id = make_stable_asset_id("script:" + name);
    blob.kind = AssetKind::script;
    blob.name = name;
    std::vector<std::byte> bytes(source.size());
    std::memcpy(bytes.data(), source.data(), source.size());
    blob.content_hash = stable_hash(source);
    blob.uncompressed_size = bytes.size();
    blob.compressed_payload = compress_cooked_asset_payload(bytes);
    blob.compressed_size = blob.compressed_payload.size();
    return blob;
}

struct ScriptWorld {
    RuntimeRegistry registry;
    LuaAssetTable assets;
    LuaScriptSystem scripts;
    RuntimeInputFrame input;

    void add_module(const std::string& name, std::string_view source) {
        CookedAssetBlob blob = script_asset(name, source);
        assets[blob.asset_id] = std::move(blob);
    }

    void load() { scripts.load_snapshot(registry, assets); }

    void tick(float dt = 1.0f / 60.0f) {
        scripts.tick(registry, dt, input, nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    StableEntityId add_entity(const std::string& path, std::optional<StableEntityId> parent = std::nullopt) {
        const StableEntityId id = make_stable_entity_id(path);
        registry.ensure_entity(id);
        registry.set_entity_path(id, path);
        if (parent) {
            registry.set_parent(id, parent);
        }
        return id;
    }

    void add_script(StableEntityId id, const std::string& module, std::vector<ScriptProperty> properties = {}) {
        registry.set_component(id, {make_component_type_id(Script::type_name),
                                    encode_script_payload(Script{module, std::move(properties)})});
    }

    void add_transform(StableEntityId id, Transform transform = {}) {
        registry.set_component(id, {make_component_type_id(Transform::type_name), encode_transform_payload(transform)});
    }

    void add_name(StableEntityId id, const std::string& name) {
        registry.set_component(id, {make_component_type_id(Name::type_name), encode_name_payload(Name{name})});
    }

    [[nodiscard]] std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const LuaScriptDiagnostic& diagnostic : scripts.diagnostics()) {
            out.push_back(diagnostic.message);
        }
        return out;
    }

    [[nodiscard]] LuaScriptSystem::Impl& impl() { return script_system_impl(scripts); }

    // A world value written by a script with state_set.
    [[nodiscard]] const LuaValue* value(const std::string& key) {
        const auto& values = impl().world_values;
        const auto found = values.find("global:" + key);
        return found == values.end() ? nullptr : &found->second;
    }
    [[nodiscard]] double number(const std::string& key) {
        const LuaValue* stored = value(key);
        return stored && std::holds_alternative<double>(*stored) ? std::get<double>(*stored) : -12345.0;
    }
    [[nodiscard]] std::string text(const std::string& key) {
        const LuaValue* stored = value(key);
        return stored && std::holds_alternative<std::string>(*stored) ? std::get<std::string>(*stored) : "<none>";
    }
};

// CPU time of the calling thread, which is what the sandbox's ceiling
// measures: other work on a loaded machine does not count in it.
inline std::int64_t thread_cpu_ns() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// CPU time one tick of `world` took.
inline std::int64_t tick_cpu_ns(ScriptWorld& world) {
    const std::int64_t before = thread_cpu_ns();
    world.tick();
    return thread_cpu_ns() - before;
}

// The value of `expression` evaluated in one update of a fresh system module
// declared with `options`, as text (tostring); "error: <message>" when the
// update failed. Loading drops every earlier module and all script state.
inline std::string eval(ScriptWorld& world, const std::string& expression, const std::string& options = "{}") {
    world.assets.clear();
    world.add_module("m", "return tovel.system('m', " + options +
                              ", function(world) world:state_set('out', 'v:' .. tostring(" + expression +
                              ")) end)");
    world.load();
    world.tick();
    for (const LuaScriptDiagnostic& diagnostic : world.scripts.diagnostics()) {
        if (diagnostic.severity == kLuaDiagnosticError) {
            return "error: " + diagnostic.message;
        }
    }
    return world.text("out").substr(2);
}

// `expected` is the exact result, or "error: " followed by a part of the
// error message.
inline void expect_result(const std::string& result, const std::string& expected) {
    if (expected.starts_with("error: ")) {
        EXPECT_NE(result.find(expected.substr(7)), std::string::npos) << result;
    } else {
        EXPECT_EQ(result, expected);
    }
}

// A system module around `body`, which runs as the update with `world` and
// `dt` in scope.
inline std::string system_module(const std::string& body, const std::string& options = "{}") {
    return "return tovel.system('m', " + options + ", function(world, dt)\n" + body + "\nend)\n";
}

}  // namespace tovel::test
