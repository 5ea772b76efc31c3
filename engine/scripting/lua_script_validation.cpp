// Snapshot validation for tooling: the static contract over every script
// asset, then a run of the modules in a scratch world.

#include "engine/core/binary/cooked_asset_compression.hpp"
#include "engine/scripting/lua_script_contract.hpp"
#include "engine/scripting/lua_script_impl.hpp"
#include "engine/scripting/lua_script_system.hpp"
#include "engine/world/entity_factory.hpp"

#include <algorithm>
#include <exception>

namespace tovel {
namespace {

// Call this once the diagnostics are complete: it replaces the messages with one string holding
// all of them, warnings included.
void fail_with_messages(LuaScriptValidationResult& result) {
    result.ok = false;
    result.messages = {LuaScriptSystem::diagnostics_to_string(result.diagnostics)};
}

// Checks the source text of each script asset without running it. A payload that cannot be
// decompressed becomes an error under the asset's name, and the loop goes on, so one bad asset
// does not hide the violations of the others.
void run_static_pass(const CookedSceneSnapshot& snapshot, LuaScriptValidationResult& result) {
    for (const CookedAssetBlob& asset : snapshot.assets) {
        if (asset.kind != AssetKind::script) {
            continue;
        }
        try {
            const std::vector<std::byte> bytes = decompress_cooked_asset_payload(asset);
            // The view borrows the decompressed bytes and must not outlive this iteration.
            const std::string_view source(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            for (std::string& violation : validate_lua_script_contract(source)) {
                result.diagnostics.push_back({kLuaDiagnosticError, asset.name, std::move(violation)});
            }
        } catch (const std::exception& error) {
            result.diagnostics.push_back({kLuaDiagnosticError, asset.name, error.what()});
        }
    }
}

// Builds a throwaway registry and asset table from the snapshot and ticks the modules once per
// given duration. An empty list still refreshes the modules but runs no update.
void run_dynamic_pass(const CookedSceneSnapshot& snapshot, const std::vector<float>& tick_durations,
                      LuaScriptValidationResult& result) {
    RuntimeRegistry registry;
    EntityFactory factory;
    register_default_factories(factory);
    for (const CookedEntity& entity : snapshot.entities) {
        try {
            factory.instantiate_entity(entity, registry);
        } catch (const std::exception& error) {
            // An entity that fails to instantiate is reported without a module name, and the
            // remaining ones are still created.
            result.diagnostics.push_back({kLuaDiagnosticError, {}, error.what()});
        }
    }
    LuaAssetTable assets;
    for (const CookedAssetBlob& asset : snapshot.assets) {
        // If two assets share an id, the later one in the snapshot wins.
        assets[asset.asset_id] = asset;
    }
    // Declared after the registry and the table: the modules' states close
    // before what their contexts point at goes away.
    LuaScriptSystem::Impl scratch;
    scratch.clear();
    scratch.refresh(registry, assets);
    const RuntimeInputFrame no_input{};
    for (const float dt : tick_durations) {
        // No physics world exists here, so all four queries and their user pointer are null.
        scratch.tick(registry, dt, no_input, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    // Copied out here because the scratch system is destroyed on return.
    result.diagnostics.insert(result.diagnostics.end(), scratch.diagnostics.begin(), scratch.diagnostics.end());
}

}  // namespace

LuaScriptValidationResult LuaScriptSystem::validate_snapshot(const CookedSceneSnapshot& snapshot,
                                                             const std::vector<float>& tick_durations) {
    LuaScriptValidationResult result;
    run_static_pass(snapshot, result);
    // The static pass records errors only, so one entry is enough to fail, and no module of such a
    // snapshot is run.
    if (!result.diagnostics.empty()) {
        fail_with_messages(result);
        return result;
    }
    run_dynamic_pass(snapshot, tick_durations, result);
    // Warnings alone do not fail the snapshot; they stay in the diagnostics while the messages are
    // left alone.
    const bool failed = std::any_of(result.diagnostics.begin(), result.diagnostics.end(),
                                    [](const LuaScriptDiagnostic& diagnostic) {
                                        return diagnostic.severity == kLuaDiagnosticError;
                                    });
    if (failed) {
        fail_with_messages(result);
    }
    return result;
}

// Writes one line per diagnostic, such as "door: message", or just the message when the module is
// empty. An empty list gives an empty string.
std::string LuaScriptSystem::diagnostics_to_string(const std::vector<LuaScriptDiagnostic>& diagnostics) {
    std::string text;
    for (const LuaScriptDiagnostic& diagnostic : diagnostics) {
        if (!diagnostic.module.empty()) {
            text += diagnostic.module;
            text += ": ";
        }
        text += diagnostic.message;
        text += '\n';
    }
    return text;
}

}  // namespace tovel
