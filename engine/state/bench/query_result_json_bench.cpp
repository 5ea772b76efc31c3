// runtime_query_result_json of the 10,000-entity world, against building the
// same document with nlohmann::ordered_json and dumping it. Reports both
// times per document and their ratio, which should stay at or below 0.5
// ("writer/ordered_json").

#include "engine/state/bench/state_bench_world.hpp"
#include "engine/state/runtime_capsule_json.hpp"
#include "engine/state/runtime_component_json.hpp"
#include "engine/state/runtime_identity.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

namespace {

using namespace tovel;
using nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// Only the fields assigned here differ from a default RuntimeQueryResult, so elapsed time, world
// settings and input are written from their defaults. The capsule is const and local, so entities
// and bodies are copied out of it; this runs once, before timing starts.
RuntimeQueryResult make_result() {
    const auto capsule = bench::make_capsule(bench::make_snapshot());
    RuntimeQueryResult result;
    result.revision = capsule.state.revision;
    result.tick = capsule.state.tick;
    result.lua_state = capsule.state.lua_state;
    result.physics_bodies = capsule.state.physics_bodies;
    result.entities = capsule.state.entities;
    result.truncated = true;
    return result;
}

// Starting from array() makes an empty input print as [] where a default ordered_json would print
// null. Each float is widened to double when stored, so 0.1f dumps as 0.10000000149011612, while
// values such as 0.5 stay short.
template <std::size_t N>
ordered_json floats(const std::array<float, N>& values) {
    ordered_json out = ordered_json::array();
    for (float v : values) out.push_back(v);
    return out;
}

// Serves runtime components and physics bodies alike. The rotation goes out under
// rotationQuaternion, unlike the authored Transform below, whose key is rotationRadians, so the
// two shapes can't share one helper.
ordered_json transform(const RuntimeTransform& t) {
    return {{"translation", floats(t.translation)}, {"rotationQuaternion", floats(t.rotation)}, {"scale", floats(t.scale)}};
}

// The name picks the payload decoder, so it must be the one that belongs to record.type_id;
// baseline gets it from authored_component_name. A name without a branch here falls to the last
// line, which reports only the payload's size.
ordered_json authored_value(const ComponentRecord& record, std::string_view name) {
    if (name == "Name") return {{"value", decode_name_payload(record.payload).value}};
    if (name == "Transform") {
        const auto t = decode_transform_payload(record.payload);
        return {{"translation", floats(t.translation)}, {"rotationRadians", floats(t.rotation)}, {"scale", floats(t.scale)}};
    }
    if (name == "MeshAsset") {
        const auto m = decode_mesh_asset_payload(record.payload);
        // Ids are written as strings because a JSON reader that keeps numbers as doubles loses
        // digits above 2^53.
        return {{"assetId", std::to_string(m.asset_id.value)}, {"assetPath", m.asset_path},
                {"proxyDimensions", floats(m.proxy_dimensions)}};
    }
    if (name == "MaterialBinding") {
        const auto m = decode_material_binding_payload(record.payload);
        return {{"materialId", std::to_string(m.material_id.value)}, {"materialPath", m.material_path}};
    }
    if (name == "RigidBody") {
        const auto b = decode_rigid_body_payload(record.payload);
        return {{"bodyType", b.body_type}, {"collider", static_cast<std::uint32_t>(b.collider)}, {"mass", b.mass},
                {"friction", b.friction}, {"restitution", b.restitution}, {"gravityFactor", b.gravity_factor},
                {"colliderDimensions", floats(b.collider_dimensions)}};
    }
    return {{"binaryBytes", record.payload.size()}};
}

// Decodes the captured bytes by the layout that state.name selects, then writes by the type the
// variant holds. The name must be known to runtime_component_index, since its result is
// dereferenced unchecked; make_capsule stores just three names, each with a branch below.
ordered_json runtime_value(const RuntimeComponentState& state) {
    BinaryReader in(state.bytes);
    const auto value = read_runtime_component(*runtime_component_index(state.name), in);
    if (const auto* t = std::get_if<RuntimeTransform>(&value)) return transform(*t);
    // Only the inner transform is written, so an override has the same JSON shape as a
    // RuntimeTransform and its flags don't appear.
    if (const auto* o = std::get_if<RuntimeTransformOverride>(&value)) return transform(o->transform);
    if (const auto* a = std::get_if<AudioSource>(&value)) {
        return {{"assetId", std::to_string(a->asset_id.value)}, {"volume", a->volume}, {"loop", a->loop},
                {"autoplay", a->autoplay}, {"playing", a->playing}};
    }
    return {{"binaryBytes", state.bytes.size()}};
}

// Returns the keys sorted, so the document doesn't depend on the map's own iteration order. The
// order is bytewise for strings: value_10 comes before value_2.
template <class Map>
std::vector<typename Map::key_type> keys(const Map& map) {
    std::vector<typename Map::key_type> out;
    for (const auto& entry : map) out.push_back(entry.first);
    std::sort(out.begin(), out.end());
    return out;
}

// Builds the whole document as a tree and then dumps it, which is the cost the writer is measured
// against. ordered_json keeps insertion order, so the order of these assignments is the key order
// of the text; moving one changes the document.
std::string baseline(const RuntimeQueryResult& result) {
    ordered_json doc;
    doc["formatVersion"] = 3;
    for (const char* key : {"id", "runtimeId", "runtimeInstanceId", "projectId", "workspace", "sceneUri"}) doc[key] = "";
    doc["buildId"] = runtime_build_id();
    doc["platform"] = runtime_platform_id();
    doc["createdAt"] = runtime_timestamp_utc();
    doc["revision"] = result.revision;
    doc["tick"] = result.tick;
    doc["elapsedSeconds"] = result.elapsed_seconds;
    doc["simulationEnabled"] = result.simulation_enabled;
    doc["runtimePaused"] = result.runtime_paused;
    const auto& ws = result.world_settings;
    doc["worldSettings"] = {{"backgroundColor", floats(ws.background_color)},
                            {"ambientColor", floats(ws.ambient_color)},
                            {"ambientOcclusionEnabled", ws.ambient_occlusion_enabled},
                            {"ambientOcclusionStrength", ws.ambient_occlusion_strength},
                            {"shadowsEnabled", ws.shadows_enabled}};
    const auto& in = result.input;
    doc["input"] = {{"keyboardAxis", floats(in.keyboard_axis)}, {"lookDelta", floats(in.look_delta)},
                    {"touchAxis", floats(in.touch_axis)}, {"touchPosition", floats(in.touch_position)},
                    {"touchDelta", floats(in.touch_delta)}, {"tilt", floats(in.tilt)},
                    {"tapPosition", floats(in.tap_position)}, {"tapCount", in.tap_count},
                    {"jumpPressed", in.jump_pressed}, {"primaryDown", in.primary_down},
                    {"primaryPressed", in.primary_pressed}, {"primaryReleased", in.primary_released},
                    {"secondaryDown", in.secondary_down}, {"secondaryPressed", in.secondary_pressed},
                    {"secondaryReleased", in.secondary_released}, {"touchActive", in.touch_active}};
    const auto& lua = result.lua_state;
    doc["luaWorldValueCount"] = lua.world_values.size();
    doc["luaEntityStateCount"] = lua.entity_values.size();
    doc["luaTimerCount"] = lua.timers.size();
    doc["entityCount"] = result.entities.size();
    doc["physicsBodyCount"] = result.physics_bodies.size();
    ordered_json world_values = ordered_json::object();
    // std::get throws if a value is not a double. That holds here because make_capsule stores
    // nothing but doubles in world_values.
    for (const auto& key : keys(lua.world_values)) world_values[key] = std::get<double>(lua.world_values.at(key));
    // make_capsule fills only the world values of the Lua state, so the other collections are
    // written as fixed empty ones. Each is given as array() or object() because a default
    // ordered_json would dump as null. Filling them in the shared world would need matching code
    // here.
    doc["luaState"] = {{"elapsedSeconds", lua.elapsed_seconds}, {"spawnCounter", lua.spawn_counter},
                       {"worldValues", world_values}, {"entityValues", ordered_json::array()},
                       {"timers", ordered_json::array()}, {"moduleRandomStates", ordered_json::object()},
                       {"moduleNextUpdateSeconds", ordered_json::object()}, {"inputOffsets", ordered_json::array()}};
    ordered_json entities = ordered_json::array();
    for (const auto& entity : result.entities) {
        ordered_json e;
        e["id"] = std::to_string(entity.id.value);
        e["path"] = entity.path;
        // Both branches are wrapped in ordered_json because the conditional operator needs a
        // common type; an entity without a parent gets null.
        e["parentId"] = entity.parent ? ordered_json(std::to_string(entity.parent->value)) : ordered_json(nullptr);
        e["authoredComponentCount"] = entity.authored_components.size();
        e["enabled"] = true;
        // Created as an array up front so that an entity with no authored components gives [] and
        // not null.
        ordered_json authored = ordered_json::array();
        for (const auto& record : entity.authored_components) {
            const auto name = authored_component_name(record.type_id);
            authored.push_back({{"name", name}, {"typeId", std::to_string(record.type_id.value)},
                                {"value", authored_value(record, name)}});
        }
        // Moving hands the finished subtree over without a deep copy, which would otherwise add to
        // the baseline's time for each entity.
        e["authoredComponents"] = std::move(authored);
        ordered_json components = ordered_json::array();
        for (const auto& state : entity.runtime_components) {
            components.push_back({{"name", state.name}, {"version", state.version}, {"value", runtime_value(state)}});
        }
        e["components"] = std::move(components);
        entities.push_back(std::move(e));
    }
    doc["entities"] = std::move(entities);
    ordered_json bodies = ordered_json::array();
    for (const auto& body : result.physics_bodies) {
        bodies.push_back({{"entityId", std::to_string(body.entity_id.value)}, {"transform", transform(body.transform)},
                          {"linearVelocity", floats(body.linear_velocity)},
                          {"angularVelocity", floats(body.angular_velocity)}, {"active", body.active}});
    }
    doc["physicsBodies"] = std::move(bodies);
    doc["truncated"] = result.truncated;
    return doc.dump();
}

// Runs the writer and the baseline once per iteration on the same result. Both texts live until
// the iteration ends, so freeing them is in neither time, but the baseline's tree is destroyed
// inside baseline and does count.
void BM_QueryResultJsonVsOrderedJson(benchmark::State& state) {
    const auto result = make_result();
    double writer_seconds = 0, baseline_seconds = 0;
    std::size_t writer_bytes = 0, baseline_bytes = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        const auto text = runtime_query_result_json(result);
        writer_seconds += std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        const auto other = baseline(result);
        baseline_seconds += std::chrono::duration<double>(Clock::now() - start).count();
        // Overwritten on each pass, so the byte counters give the sizes from the last iteration
        // and not a sum.
        writer_bytes = text.size();
        baseline_bytes = other.size();
        benchmark::DoNotOptimize(text.data());
        benchmark::DoNotOptimize(other.data());
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["writer_ms"] = writer_seconds / runs * 1e3;
    state.counters["ordered_json_ms"] = baseline_seconds / runs * 1e3;
    // Both sums cover the same iterations, so the run count cancels out. With 0.4 s and 1.0 s over
    // 10 runs the counters read 40 ms, 100 ms and 0.4.
    state.counters["writer/ordered_json"] = writer_seconds / baseline_seconds;
    state.counters["writer_bytes"] = static_cast<double>(writer_bytes);
    state.counters["ordered_json_bytes"] = static_cast<double>(baseline_bytes);
}
// The time the library itself prints covers both serializers together; only the counters separate
// them.
BENCHMARK(BM_QueryResultJsonVsOrderedJson)->Unit(benchmark::kMillisecond);

}  // namespace
