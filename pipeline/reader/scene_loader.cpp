#include "pipeline/reader/scene_loader.hpp"

#include "engine/core/scene/component_payloads.hpp"
#include "engine/core/scene/ui_payloads.hpp"
#include "pipeline/catalog/composed_project_asset_catalog.hpp"
#include "pipeline/catalog/project_asset_catalog.hpp"
#include "pipeline/catalog/store_catalog.hpp"
#include "pipeline/cook/cook_cache.hpp"
#include "pipeline/cook/cook_generation.hpp"
#include "pipeline/cook/cook_recipes.hpp"
#include "pipeline/cook/cooked_asset_payloads.hpp"
#include "pipeline/cook/material_textures.hpp"
#include "pipeline/cook/mesh_asset_cook.hpp"
#include "pipeline/cook/model_dependencies.hpp"
#include "pipeline/cook/source_file.hpp"
#include "pipeline/cook/stage_prim_cook.hpp"
#include "pipeline/prim/prim_readers.hpp"
#include "pipeline/prim/project_scope.hpp"
#include "pipeline/prim/store_uri.hpp"
#include "pipeline/stage_cache/editable_stage_cache.hpp"
#include "pipeline/stage_cache/layer_muting.hpp"
#include "project/file_identities.hpp"
#include "pipeline/reader/source_assets.hpp"
#include "pipeline/reader/source_entity.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <system_error>

namespace tovel {

namespace fs = std::filesystem;
using usd::UsdPrim;

namespace {

// Scripts and manifests are small; anything larger is not read at all.
constexpr std::uint64_t max_scoped_source_bytes = 16u * 1024u * 1024u;

// One prim of a walk: its entity goes to `entities`, each asset it makes to
// `take_asset`, which answers false to end the walk.
template <class TakeAsset>
bool handle_prim(const UsdPrim& prim, const std::string& scene_path, SourceScene& entities, TakeAsset take_asset) {
    const bool entity = is_runtime_scene_entity(prim);
    if (entity) entities.upsert(source_entity_from_prim(prim));
    const bool composed = (prim.HasAuthoredPayloads() || prim.IsInstance()) && is_inside_usd_composition(prim);
    if ((entity && prim_is_a(prim, "Mesh")) || (entity && composed)) {
        if (!take_asset(embedded_mesh_source_asset(prim, scene_path))) return false;
    }
    if (auto asset = source_asset_from_prim(prim, scene_path)) return take_asset(std::move(*asset));
    return true;
}

// A runtime asset as the project's catalog lists it, no prim declaring it.
SourceAsset catalog_source_asset(const ComposedProjectAssetRecord& record) {
    SourceAsset asset;
    asset.id = record.id;
    asset.kind = record.kind;
    asset.name = record.name;
    asset.path = record.asset_path;
    asset.recipe = record.cook_recipe_key;
    asset.source = record.is_asset_class ? record.descriptor_path : record.file_path;
    asset.resolved_path = record.file_path;
    asset.double_sided = record.double_sided;
    asset.dependency_generation_complete = true;
    asset.active = true;
    return asset;
}

// `root` and every active prim below it in namespace order, prototypes left
// out, payloads and composed instances not entered; `visit` answers false to
// end the walk, and then so does this. An explicit stack, not recursion: a
// scene nested thousands of prims deep must not exhaust the thread's stack.
template <class Visit>
bool walk_prims_from(const UsdPrim& root, Visit& visit) {
    std::vector<UsdPrim> stack{root};
    while (!stack.empty()) {
        const UsdPrim prim = stack.back();
        stack.pop_back();
        if (!prim || !prim.IsActive()) continue;
        if (is_reusable_prototype_path(prim.GetPath().GetString())) continue;
        if (!visit(prim)) return false;
        if (prim.HasAuthoredPayloads() || (prim.IsInstance() && is_inside_usd_composition(prim))) continue;
        const std::vector<UsdPrim> children =
            prim.GetFilteredChildren(usd::UsdTraverseInstanceProxies(usd::UsdPrimAllPrimsPredicate));
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
    }
    return true;
}

// The walk from every child of the pseudo-root in the stage's order.
template <class Visit>
void walk_scene_prims(const usd::UsdStageRefPtr& stage, Visit visit) {
    for (const UsdPrim& root : stage->GetPseudoRoot().GetAllChildren()) {
        if (!walk_prims_from(root, visit)) return;
    }
}

// The assets the passes after the walk work on: every asset of a whole
// load, or only those a subtree read again brought in, either way with the
// ones the passes themselves add (ascending, once each). A pass writing
// something else over an asset the scene held outside `ids` lists it in
// `replaced`: only a whole load knows that is what the scene should be.
struct AssetWork {
    std::vector<StableAssetId> ids;
    std::vector<StableAssetId> replaced;
    // Where given: each mesh's cooked state as its records were read.
    std::map<StableAssetId, std::string>* mesh_states = nullptr;
    void add(std::vector<StableAssetId> more);
};

// Whether `listed`, an asset as a cook's generation lists it, is `held`
// but for the content facts a scene's load works out later (its content
// hash and size), which the generation leaves unknown: a texture a mesh's
// material reads is listed so, and the scene holds it with its hash.
bool same_but_content_facts(const SourceAsset& held, const SourceAsset& listed) {
    if (listed.content_hash != 0 || listed.uncompressed_size != 0) return false;
    SourceAsset known = listed;
    known.content_hash = held.content_hash;
    known.uncompressed_size = held.uncompressed_size;
    return known == held;
}

void prewarm_asset_content_hashes(const SourceScene& scene, const std::vector<StableAssetId>& ids);
void attach_cached_model_dependencies(SourceScene& scene, AssetWork& work);
std::vector<StableAssetId> attach_store_previews(SourceScene& scene, const std::vector<StableEntityId>& entities);

class PhaseLines {
public:
    explicit PhaseLines(std::ostream* out) : out_(out) {}
    void end(const char* phase) {
        if (out_ == nullptr) return;
        const auto now = std::chrono::steady_clock::now();
        const long long ms = std::chrono::duration_cast<std::chrono::nanoseconds>(now - mark_).count() / 1000000;
        mark_ = now;
        *out_ << "source_scene_profile phase=" << phase << " elapsed_ms=" << ms << '\n' << std::flush;
    }

private:
    std::ostream* out_;
    std::chrono::steady_clock::time_point mark_ = std::chrono::steady_clock::now();
};

std::array<std::string, 4> script_lookup_keys(const SourceAsset& asset);
std::set<std::string> script_literals(const SourceAsset& script, const fs::path& scope);
void complete_read_assets(SourceScene& scene, const fs::path& scope, AssetWork& work,
                          const std::vector<StableEntityId>& entities, const SceneLoadOptions& options,
                          PhaseLines& phases);
// complete_read_assets after its models took their cached dependencies.
void finish_read_assets(SourceScene& scene, const fs::path& scope, AssetWork& work,
                        const std::vector<StableEntityId>& entities, const SceneLoadOptions& options,
                        PhaseLines& phases);

}  // namespace

std::optional<std::string> read_source_text(const fs::path& file) {
    if (file.empty()) return std::nullopt;
    const auto bytes = read_source_file(resolved_or_absolute(file), 0, max_scoped_source_bytes);
    if (!bytes) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

std::optional<std::string> read_scoped_source_text(const fs::path& scope, const fs::path& file) {
    if (file.empty() || !is_within_project_scope(scope, file)) return std::nullopt;
    return read_source_text(file);
}

WorldSettings read_world_settings(const usd::UsdStageRefPtr& stage) {
    WorldSettings settings;
    if (!stage) return settings;
    const UsdPrim world = stage->GetPrimAtPath(usd::SdfPath("/World"));
    if (!world) return settings;
    if (const auto c = read_usd_float3_attr(world, "tovel:backgroundColor")) settings.background_color = {(*c)[0], (*c)[1], (*c)[2]};
    if (const auto c = read_usd_float3_attr(world, "tovel:ambientColor")) settings.ambient_color = {(*c)[0], (*c)[1], (*c)[2]};
    if (const auto b = read_usd_bool_attr(world, "tovel:ambientOcclusionEnabled")) settings.ambient_occlusion_enabled = *b;
    if (const auto s = read_usd_float_attr(world, "tovel:ambientOcclusionStrength")) {
        settings.ambient_occlusion_strength = std::clamp(*s, 0.0f, 3.0f);
    }
    if (const auto b = read_usd_bool_attr(world, "tovel:shadowsEnabled")) settings.shadows_enabled = *b;
    return settings;
}

bool is_world_setting_attribute(std::string_view name) {
    for (const std::string_view setting : {"tovel:backgroundColor", "tovel:ambientColor",
                                           "tovel:ambientOcclusionEnabled", "tovel:ambientOcclusionStrength",
                                           "tovel:shadowsEnabled"}) {
        if (name == setting) return true;
    }
    return false;
}

std::set<std::string> scan_lua_string_literals(std::string_view text) {
    std::set<std::string> literals;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, 2, "--") == 0) {
            if (text.compare(i + 2, 2, "[[") == 0) {
                const std::size_t end = text.find("]]", i + 4);
                if (end == std::string_view::npos) break;
                i = end + 2;
            } else {
                const std::size_t end = text.find('\n', i + 2);
                if (end == std::string_view::npos) break;
                i = end + 1;
            }
            continue;
        }
        const char c = text[i];
        if (c != '"' && c != '\'') {
            ++i;
            continue;
        }
        std::string literal;
        std::size_t j = i + 1;
        bool closed = false;
        while (j < text.size()) {
            const char d = text[j];
            if (d == c) {
                closed = true;
                break;
            }
            if (d == '\\' && j + 1 < text.size()) {
                const char e = text[j + 1];
                literal += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
                j += 2;
                continue;
            }
            literal += d;
            ++j;
        }
        if (!closed) break;
        if (!literal.empty()) literals.insert(std::move(literal));
        i = j + 1;
    }
    return literals;
}

void collect_source_prims(SourceScene& scene, const std::string& scene_path, const UsdPrim& prim) {
    auto visit = [&](const UsdPrim& visited) {
        return handle_prim(visited, scene_path, scene, [&](SourceAsset asset) {
            scene.upsert_asset(std::move(asset));
            return true;
        });
    };
    (void)walk_prims_from(prim, visit);
}

bool refresh_streaming_entities(SourceScene& scene, const std::string& scene_path) {
    const auto lock = scene_lock(scene_path);
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene_path);
    if (!stage) return false;
    SourceScene fresh;
    fresh.set_world_settings(read_world_settings(stage));
    bool ok = true;
    walk_scene_prims(stage, [&](const UsdPrim& prim) {
        return handle_prim(prim, scene_path, fresh, [&](const SourceAsset& asset) {
            // Only a full load brings in an asset the scene does not hold.
            const SourceAsset* known = scene.find_asset(asset.id);
            ok = known != nullptr && known->source == asset.source;
            return ok;
        });
    });
    if (!ok) return false;
    scene.entities = std::move(fresh.entities);
    scene.world_settings = std::move(fresh.world_settings);
    return true;
}

namespace {

// Whether the prims below `parent` can be read again on their own: no prim
// from it up to a root prim is inactive (a walk leaves its subtree out),
// holds payloads or is an instance (whose prims a walk may read through
// other prims).
bool walk_enters_below(const usd::UsdStageRefPtr& stage, const usd::SdfPath& parent) {
    for (UsdPrim up = stage->GetPrimAtPath(parent); up && !up.GetPath().IsAbsoluteRootPath(); up = up.GetParent()) {
        if (!up.IsActive() || up.HasAuthoredPayloads() || up.IsInstance()) return false;
    }
    return true;
}

// The prim standing at the path of an asset a prim declares; none for one
// named otherwise (a file, a Store item) or whose prim is gone.
UsdPrim declaring_prim(const usd::UsdStageRefPtr& stage, const SourceAsset& asset) {
    if (!asset.path.starts_with('/')) return UsdPrim();
    const usd::SdfPath at(asset.path);
    return !at.IsEmpty() && at.IsPrimPath() ? stage->GetPrimAtPath(at) : UsdPrim();
}

// Widens `going` (the assets whose prims a change took away) by what they
// brought that nothing else keeps: a dependency (a model's material, a
// material's texture) that no asset staying lists goes too. False when it
// cannot be made exact: a dependency that goes is one a prim standing or
// the project's catalog (`catalogued`) declares (only a whole read sorts
// that out), or an asset staying depends on one that goes. An asset read
// again as changed (`reread`) keeps nothing by what it listed before:
// reading it finishes it with what it depends on now, bringing back what it
// still needs.
bool take_away_brought_assets(const SourceScene& scene, const usd::UsdStageRefPtr& stage,
                              const std::set<StableAssetId>& catalogued, const SourceScene& fresh,
                              const std::vector<StableAssetId>& reread, std::set<StableAssetId>& going) {
    std::unordered_map<StableAssetId, std::vector<StableAssetId>> listers;
    for (const auto& [id, asset] : scene.assets) {
        for (const StableAssetId dependency : asset.dependencies) listers[dependency].push_back(id);
    }
    const auto kept = [&](StableAssetId id) {
        const auto found = listers.find(id);
        if (found == listers.end()) return false;
        return std::any_of(found->second.begin(), found->second.end(),
                           [&](StableAssetId lister) {
                               return !going.contains(lister) &&
                                      std::find(reread.begin(), reread.end(), lister) == reread.end();
                           });
    };
    for (bool grew = true; grew;) {
        grew = false;
        for (const StableAssetId id : std::vector<StableAssetId>(going.begin(), going.end())) {
            for (const StableAssetId dependency : scene.find_asset(id)->dependencies) {
                const SourceAsset* brought = scene.find_asset(dependency);
                if (brought == nullptr || going.contains(dependency) || fresh.assets.contains(dependency) ||
                    kept(dependency)) {
                    continue;
                }
                if (declaring_prim(stage, *brought) || catalogued.contains(dependency)) {
                    return false;
                }
                going.insert(dependency);
                grew = true;
            }
        }
    }
    return std::none_of(going.begin(), going.end(), kept);
}

}  // namespace

bool refresh_source_subtrees(SourceScene& scene, const std::string& scene_path, const std::vector<std::string>& paths,
                             const std::vector<std::string>& before, std::vector<StableEntityId>& changed,
                             SubtreeAssets& assets) {
    std::unique_lock<std::recursive_mutex> lock = scene_lock(scene_path);
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene_path);
    if (!stage) return false;
    const auto within = [](const std::string& path, const std::string& top) {
        return path.starts_with(top) && (path.size() == top.size() || path[top.size()] == '/');
    };
    for (const std::string& path : before) {
        const StableEntityId id = make_stable_entity_id(path);
        if (scene.entities.erase(id) > 0) changed.push_back(id);
    }
    // The assets the subtrees' prims declared (an asset's path is its prim's).
    std::set<StableAssetId> declared;
    SourceScene fresh;
    for (const std::string& top : paths) {
        const usd::SdfPath at(top);
        if (at.IsEmpty() || !at.IsPrimPath() || at.GetParentPath().IsAbsoluteRootPath() ||
            is_reusable_prototype_path(top)) {
            return false;
        }
        for (const auto& [id, asset] : scene.assets) {
            if (within(asset.path, top)) declared.insert(id);
        }
        if (!walk_enters_below(stage, at.GetParentPath())) return false;
        collect_source_prims(fresh, scene_path, stage->GetPrimAtPath(at));
    }
    // An asset read that the scene holds (its own prim's, read again, or one
    // from elsewhere) is taken as it is; one that changed is read again as a
    // new one would be, its users elsewhere naming it by its id, unless it is
    // a script or another asset depends on it (which would need cooking
    // again too). A material is not cooked with the meshes whose cooks list
    // it: the scene keeps the material as its prim or the catalog gives it.
    const auto cooked_with_another = [&scene](StableAssetId id, AssetKind kind) {
        if (kind == AssetKind::material) return false;
        return std::any_of(scene.assets.begin(), scene.assets.end(), [&](const auto& entry) {
            return std::binary_search(entry.second.dependencies.begin(), entry.second.dependencies.end(), id);
        });
    };
    AssetWork work;
    work.mesh_states = &assets.mesh_states;
    for (const auto& [id, asset] : fresh.assets) {
        if (const SourceAsset* held = scene.find_asset(id)) {
            if (*held == asset) continue;
            if (held->kind == AssetKind::script || asset.kind == AssetKind::script) return false;
            if (cooked_with_another(id, held->kind) || cooked_with_another(id, asset.kind)) return false;
            work.ids.push_back(id);
            continue;
        }
        // A script's dependencies are found over every asset of the scene.
        if (asset.kind == AssetKind::script) return false;
        work.ids.push_back(id);
    }
    std::erase_if(declared, [&](StableAssetId id) { return fresh.assets.contains(id); });
    if (!declared.empty()) {
        // An asset of the project's catalog whose prim goes stays, as the
        // catalog lists it: a whole read lists it from there, and it is
        // finished as a read asset is.
        std::set<StableAssetId> catalogued;
        if (const std::optional<fs::path> root = find_project_files_root(scene_path)) {
            for (const ComposedProjectAssetRecord& record : list_composed_project_asset_catalog(*root).runtime_assets()) {
                catalogued.insert(record.id);
                if (declared.erase(record.id) == 0) continue;
                // A script's dependencies are found over every asset of the
                // scene; an asset another depends on would be cooked again
                // with it.
                if (record.kind == AssetKind::script || cooked_with_another(record.id, record.kind)) return false;
                fresh.upsert_asset(catalog_source_asset(record));
                work.ids.push_back(record.id);
            }
        }
        if (!take_away_brought_assets(scene, stage, catalogued, fresh, work.ids, declared)) return false;
    }
    if (lock.owns_lock()) lock.unlock();
    std::sort(work.ids.begin(), work.ids.end());
    const fs::path scope = scene_project_scope(scene_path);
    if (!work.ids.empty()) {
        // A script naming a new asset by a literal would depend on it, and
        // one naming what an asset read again was would no longer.
        std::set<std::string> keys;
        const auto add_keys = [&keys](const SourceAsset& asset) {
            if (!asset.active) return;
            for (std::string& key : script_lookup_keys(asset)) {
                if (!key.empty()) keys.insert(std::move(key));
            }
        };
        for (const StableAssetId id : work.ids) {
            add_keys(fresh.assets.at(id));
            if (const SourceAsset* held = scene.find_asset(id)) add_keys(*held);
        }
        for (const auto& [id, asset] : scene.assets) {
            if (!asset.active || asset.kind != AssetKind::script) continue;
            for (const std::string& literal : script_literals(asset, scope)) {
                if (keys.contains(literal)) return false;
            }
        }
    }
    for (const StableAssetId id : declared) {
        scene.erase_asset(id);
        assets.removed.push_back(id);
    }
    for (const StableAssetId id : work.ids) scene.upsert_asset(std::move(fresh.assets.at(id)));
    std::vector<StableEntityId> entities;
    entities.reserve(fresh.entities.size());
    for (auto& [id, entity] : fresh.entities) {
        changed.push_back(id);
        entities.push_back(id);
        scene.upsert(std::move(entity));
    }
    std::sort(entities.begin(), entities.end());
    // The read assets are finished as a cooking load finishes them.
    prewarm_asset_content_hashes(scene, work.ids);
    SceneLoadOptions options;
    options.cook_assets = true;
    options.cooked_payloads = &assets.cooked;
    PhaseLines quiet(nullptr);
    complete_read_assets(scene, scope, work, entities, options, quiet);
    if (!work.replaced.empty()) return false;
    // An asset taken away that an asset read again still depends on came
    // back with it: it stays.
    std::erase_if(assets.removed, [&](StableAssetId id) { return scene.find_asset(id) != nullptr; });
    assets.read = std::move(work.ids);
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    return true;
}

std::vector<std::string> stage_subtree_paths(const std::string& scene_path, const std::string& path) {
    std::vector<std::string> paths;
    const auto lock = scene_lock(scene_path);
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene_path);
    const usd::SdfPath at(path);
    if (!stage || at.IsEmpty() || !at.IsPrimPath()) return paths;
    std::vector<UsdPrim> stack{stage->GetPrimAtPath(at)};
    while (!stack.empty()) {
        const UsdPrim prim = stack.back();
        stack.pop_back();
        if (!prim) continue;
        paths.push_back(prim.GetPath().GetString());
        for (const UsdPrim& child : prim.GetFilteredChildren(usd::UsdTraverseInstanceProxies(usd::UsdPrimAllPrimsPredicate))) {
            stack.push_back(child);
        }
    }
    return paths;
}

namespace {

// The texts a script's string literal names an asset by.
std::array<std::string, 4> script_lookup_keys(const SourceAsset& asset) {
    return {asset.name, asset.path, asset.source, std::to_string(asset.id.value)};
}

// The string literals of a script asset's source; none when it does not read.
std::set<std::string> script_literals(const SourceAsset& script, const fs::path& scope) {
    std::optional<std::string> text;
    if (!script.payload.empty()) {
        text.emplace(reinterpret_cast<const char*>(script.payload.data()), script.payload.size());
    } else if (!script.resolved_path.empty()) {
        text = read_scoped_source_text(scope, script.resolved_path);
    }
    return text ? scan_lua_string_literals(*text) : std::set<std::string>{};
}

}  // namespace

namespace {

// Each text a script's literal could name an asset by, with the asset's id:
// the first asset to claim a text keeps it.
std::map<std::string, StableAssetId> script_lookup(const SourceScene& scene) {
    std::map<std::string, StableAssetId> lookup;
    for (const StableAssetId id : scene.asset_ids()) {
        const SourceAsset& asset = *scene.find_asset(id);
        if (!asset.active) continue;
        for (const std::string& key : script_lookup_keys(asset)) {
            if (!key.empty()) lookup.emplace(key, id);
        }
    }
    return lookup;
}

// The assets `script`'s literals name, in order, the script itself left out.
std::vector<StableAssetId> named_dependencies(const std::map<std::string, StableAssetId>& lookup,
                                              const SourceAsset& script, const fs::path& scope) {
    std::vector<StableAssetId> dependencies;
    for (const std::string& literal : script_literals(script, scope)) {
        const auto found = lookup.find(literal);
        if (found != lookup.end() && found->second != script.id) dependencies.push_back(found->second);
    }
    std::sort(dependencies.begin(), dependencies.end());
    dependencies.erase(std::unique(dependencies.begin(), dependencies.end()), dependencies.end());
    return dependencies;
}

}  // namespace

void attach_script_dependencies(SourceScene& scene, const fs::path& scope) {
    const std::map<std::string, StableAssetId> lookup = script_lookup(scene);
    for (const StableAssetId id : scene.asset_ids()) {
        SourceAsset& script = *scene.find_asset(id);
        if (!script.active || script.kind != AssetKind::script) continue;
        std::vector<StableAssetId> named = named_dependencies(lookup, script, scope);
        script.dependencies.insert(script.dependencies.end(), named.begin(), named.end());
        std::sort(script.dependencies.begin(), script.dependencies.end());
        script.dependencies.erase(std::unique(script.dependencies.begin(), script.dependencies.end()),
                                  script.dependencies.end());
    }
}

std::vector<StableAssetId> script_asset_dependencies(const SourceScene& scene, const SourceAsset& script,
                                                     const fs::path& scope) {
    return named_dependencies(script_lookup(scene), script, scope);
}

void attach_store_previews(SourceScene& scene) { (void)attach_store_previews(scene, scene.entity_ids()); }

namespace {

std::vector<StableAssetId> attach_store_previews(SourceScene& scene, const std::vector<StableEntityId>& entities) {
    std::vector<StableAssetId> added;
    for (const StableEntityId id : entities) {
        const SourceEntity* found = scene.find(id);
        if (found == nullptr) continue;
        const SourceEntity& entity = *found;
        const auto first_enabled = [&](std::string_view type) -> const SourceComponent* {
            for (const SourceComponent& component : entity.components) {
                if (component.enabled && component.type_name == type) return &component;
            }
            return nullptr;
        };
        std::vector<std::pair<StableAssetId, std::string>> wanted;
        if (const SourceComponent* mesh = first_enabled("MeshAsset")) {
            const MeshAsset record = decode_mesh_asset_payload(mesh->payload);
            wanted.emplace_back(record.asset_id, record.asset_path);
        }
        if (const SourceComponent* binding = first_enabled("MaterialBinding")) {
            const MaterialBinding record = decode_material_binding_payload(binding->payload);
            wanted.emplace_back(record.material_id, record.material_path);
        }
        for (const auto& [asset_id, uri] : wanted) {
            if (!is_store_uri(uri) || scene.find_asset(asset_id) != nullptr) continue;
            std::optional<SourceAsset> asset = store_source_asset(uri);
            if (!asset) continue;
            // No prim holds a catalogue item, so nothing marks it active; it is
            // in use by the component that names it, and an inactive asset is
            // never exported, which leaves the runtime waiting for it.
            asset->active = true;
            added.push_back(asset->id);
            scene.upsert_asset(std::move(*asset));
        }
    }
    std::sort(added.begin(), added.end());
    return added;
}

}  // namespace

void prewarm_scene_asset_content_hashes(const SourceScene& scene) { prewarm_asset_content_hashes(scene, scene.asset_ids()); }

namespace {

void prewarm_asset_content_hashes(const SourceScene& scene, const std::vector<StableAssetId>& ids) {
    std::vector<fs::path> files;
    files.reserve(ids.size());
    for (const StableAssetId id : ids) {
        const SourceAsset* asset = scene.find_asset(id);
        if (asset == nullptr || !asset->active) continue;
        std::string text = asset->resolved_path.empty() ? asset->source : asset->resolved_path;
        if (text.empty() || is_store_uri(text)) continue;
        if (is_package_relative_path(text)) text = outer_package_file(text);
        files.emplace_back(text);
        if (asset->kind != AssetKind::mesh) continue;
        for (fs::path& layer : read_mesh_composition_dependency_index(*asset)) files.push_back(std::move(layer));
    }
    prewarm_project_file_content_hashes(files);
}

}  // namespace

void attach_cached_model_dependencies_to_scene(SourceScene& scene) {
    AssetWork work{scene.asset_ids(), {}};
    attach_cached_model_dependencies(scene, work);
}

namespace {

// An asset no cooked state lists any more takes the form a load reads: its
// prim's, the project catalog's, or none (a material's texture comes back
// as its material is finished). False when it lists an asset no state
// dropped, its prim is inactive or below one that walk_enters_below
// refuses, or it goes while a Store item (an entity may preview it).
bool read_dropped_dependencies(SourceScene& scene, const std::string& scene_path,
                               const std::set<StableAssetId>& dropped, AssetWork& work) {
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene_path);
    if (!stage) return false;
    std::optional<std::vector<SourceAsset>> catalog;
    for (const StableAssetId id : dropped) {
        const SourceAsset* held = scene.find_asset(id);
        if (held == nullptr) continue;
        // What its cooked form lists that no state dropped too (a texture
        // only that form named) would stay behind: left to a whole read.
        const auto also_dropped = [&](StableAssetId dependency) { return dropped.contains(dependency); };
        if (!std::all_of(held->dependencies.begin(), held->dependencies.end(), also_dropped)) return false;
        if (const UsdPrim prim = declaring_prim(stage, *held)) {
            if (!prim.IsActive() || !walk_enters_below(stage, prim.GetPath().GetParentPath()) ||
                is_reusable_prototype_path(held->path)) {
                return false;
            }
            SourceScene fresh;
            collect_source_prims(fresh, scene_path, prim);
            const auto found = fresh.assets.find(id);
            if (found == fresh.assets.end()) return false;
            scene.upsert_asset(std::move(found->second));
            work.ids.push_back(id);
            continue;
        }
        if (!catalog) catalog = project_catalog_assets(scene_path);
        const auto listed = std::find_if(catalog->begin(), catalog->end(),
                                         [&](const SourceAsset& asset) { return asset.id == id; });
        if (listed == catalog->end()) {
            if (is_store_uri(held->source)) return false;
            scene.erase_asset(id);
            continue;
        }
        scene.upsert_asset(*listed);
        work.ids.push_back(id);
    }
    std::sort(work.ids.begin(), work.ids.end());
    return true;
}

}  // namespace

bool refresh_mesh_recipes(SourceScene& scene, const std::string& scene_path,
                          const std::vector<StableAssetId>& meshes) {
    std::map<StableAssetId, std::vector<StableAssetId>> listed;
    const SourceAsset read;
    for (const StableAssetId id : meshes) {
        SourceAsset* asset = scene.find_asset(id);
        if (asset == nullptr || asset->kind != AssetKind::mesh) return false;
        listed.emplace(id, asset->dependencies);
        // A mesh's bounds come from its cooked state alone: without one
        // under the new recipe, they are those of a mesh just read.
        asset->bounds_center = read.bounds_center;
        asset->bounds_dimensions = read.bounds_dimensions;
    }
    AssetWork work;
    for (const auto& [id, dependencies] : listed) work.ids.push_back(id);
    attach_cached_model_dependencies(scene, work);
    std::set<StableAssetId> again(work.replaced.begin(), work.replaced.end());
    std::set<StableAssetId> dropped;
    for (const auto& [id, before] : listed) {
        for (const StableAssetId dependency : before) dropped.insert(dependency);
    }
    for (const auto& [id, before] : listed) {
        for (const StableAssetId dependency : scene.find_asset(id)->dependencies) dropped.erase(dependency);
    }
    again.insert(dropped.begin(), dropped.end());
    // A load takes a dependency as the last cooked state listing it (by the
    // mesh's id) has it: one another asset lists too is left to a whole read.
    for (const auto& [id, asset] : scene.assets) {
        if (listed.contains(id) || again.contains(id)) continue;
        for (const StableAssetId dependency : asset.dependencies) {
            if (again.contains(dependency)) return false;
        }
    }
    if (!dropped.empty() && !read_dropped_dependencies(scene, scene_path, dropped, work)) return false;
    // What the cooked states brought, new or in another form, and what they
    // no longer bring, are finished as a load without cooking finishes them
    // (a material's textures).
    work.add(std::move(work.replaced));
    work.replaced.clear();
    PhaseLines quiet(nullptr);
    finish_read_assets(scene, scene_project_scope(scene_path), work, {}, SceneLoadOptions{}, quiet);
    return true;
}

namespace {

void attach_cached_model_dependencies(SourceScene& scene, AssetWork& work) {
    struct Entry {
        std::uint64_t recipe_hash = 0;
        std::string state;
        std::optional<CachedAssetGeneration> generation;
    };
    std::unordered_map<std::string, Entry> memo;
    std::vector<StableAssetId> added;
    for (const StableAssetId id : std::vector<StableAssetId>(work.ids)) {
        SourceAsset* asset = scene.find_asset(id);
        if (asset == nullptr || asset->kind != AssetKind::mesh) continue;
        // A mesh named by what the held stage shows has its own recipe; the
        // file prefix would write out and hash a layer with unsaved edits
        // for nothing.
        const std::optional<std::string> held = held_stage_prim_key(*asset);
        const std::string prefix = held ? held_prim_recipe(*asset, *held) : mesh_asset_source_recipe_prefix(*asset);
        auto found = memo.find(prefix);
        if (found == memo.end()) {
            const std::string fingerprint = held ? prefix : mesh_asset_source_fingerprint(*asset);
            Entry entry;
            entry.recipe_hash = cook_cache_hash(fingerprint);
            // Taken before the read: a cook writing meanwhile moves it.
            if (work.mesh_states != nullptr) entry.state = mesh_cooked_state(*asset, fingerprint);
            entry.generation = read_cached_asset_generation(*asset, fingerprint);
            found = memo.emplace(prefix, std::move(entry)).first;
        }
        const Entry& entry = found->second;
        if (work.mesh_states != nullptr) (*work.mesh_states)[id] = entry.state;
        asset->dependency_generation_complete = true;
        asset->dependency_generation = 0;
        asset->content_hash = 0;
        asset->uncompressed_size = 0;
        asset->source_recipe_hash = entry.recipe_hash;
        if (!entry.generation) {
            asset->dependencies.clear();
            continue;
        }
        const CachedAssetGeneration& generation = *entry.generation;
        const bool settled = !asset->material_slots.empty() || asset->double_sided;
        asset->dependency_generation = generation.generation;
        asset->content_hash = settled ? generation.settings_content_hash : generation.content_hash;
        asset->uncompressed_size = settled ? generation.settings_payload_size : generation.payload_size;
        asset->bounds_center = generation.bounds_center;
        asset->bounds_dimensions = generation.bounds_dimensions;
        std::vector<StableAssetId> dependencies;
        for (const SourceAsset& dependency : generation.dependencies) {
            if (dependency.id.is_set()) dependencies.push_back(dependency.id);
        }
        std::sort(dependencies.begin(), dependencies.end());
        dependencies.erase(std::unique(dependencies.begin(), dependencies.end()), dependencies.end());
        asset->dependencies = std::move(dependencies);
        // `asset` may dangle once the scene gains assets; it is not used below.
        for (const SourceAsset& dependency : generation.dependencies) {
            const SourceAsset* held = scene.find_asset(dependency.id);
            if (held != nullptr && material_read_elsewhere(*held, dependency)) continue;
            if (held == nullptr) {
                added.push_back(dependency.id);
            } else if (!(*held == dependency) &&
                       !std::binary_search(work.ids.begin(), work.ids.end(), dependency.id)) {
                // The scene's copy knows what the generation's left unknown.
                if (same_but_content_facts(*held, dependency)) continue;
                work.replaced.push_back(dependency.id);
            }
            scene.upsert_asset(dependency);
        }
    }
    work.add(std::move(added));
}

void AssetWork::add(std::vector<StableAssetId> more) {
    ids.insert(ids.end(), more.begin(), more.end());
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

}  // namespace

namespace {

// Meshes, textures and the fonts that UI texts use, cooked into their
// payloads (the cook cache is filled on the way); the assets given one go to
// `cooked`.
void cook_scene_assets(SourceScene& scene, const fs::path& scope, AssetWork& work,
                       const std::vector<StableEntityId>& entities, std::vector<StableAssetId>& cooked) {
    for (const StableAssetId id : work.ids) {
        SourceAsset& asset = *scene.find_asset(id);
        if (asset.kind != AssetKind::mesh) continue;
        asset.source_recipe_hash = cook_cache_hash(mesh_asset_source_fingerprint(asset));
        if (auto payload = cooked_mesh_payload_for_asset(asset, scope)) {
            asset.payload = std::move(*payload);
            cooked.push_back(id);
        }
    }
    attach_cached_model_dependencies(scene, work);
    work.add(resolve_material_texture_assets(scene, work.ids));
    for (const StableAssetId id : work.ids) {
        SourceAsset& asset = *scene.find_asset(id);
        if (asset.kind != AssetKind::texture) continue;
        if (auto payload = cooked_texture_payload_for_asset(asset, scope)) {
            asset.payload = std::move(*payload);
            cooked.push_back(id);
        }
    }
    std::set<StableAssetId> fonts;
    for (const StableEntityId id : entities) {
        const SourceEntity* entity = scene.find(id);
        if (entity == nullptr) continue;
        for (const SourceComponent& component : entity->components) {
            if (!component.enabled || component.type_name != "UiText") continue;
            try {
                const UiText text = decode_ui_text_payload(component.payload);
                if (text.font_asset_id.is_set()) fonts.insert(text.font_asset_id);
            } catch (const std::exception&) {
                // A text that does not decode names no font.
            }
        }
    }
    for (const StableAssetId id : fonts) {
        SourceAsset* font = scene.find_asset(id);
        if (font == nullptr || font->kind != AssetKind::font) continue;
        if (auto payload = cooked_font_payload_for_asset(*font, scope)) {
            font->payload = std::move(*payload);
            cooked.push_back(id);
        }
    }
}

// Runtime assets that only the project's catalog lists; an asset read from
// a prim keeps its id.
void attach_project_catalog(SourceScene& scene, const std::string& scene_path) {
    for (SourceAsset& asset : project_catalog_assets(scene_path)) {
        if (scene.find_asset(asset.id) == nullptr) scene.upsert_asset(std::move(asset));
    }
}

void attach_cached_manifests(SourceScene& scene, const std::vector<StableAssetId>& ids) {
    for (const StableAssetId id : ids) {
        SourceAsset* found = scene.find_asset(id);
        if (found == nullptr) continue;
        SourceAsset& asset = *found;
        if (asset.kind != AssetKind::texture && asset.kind != AssetKind::font) continue;
        const CookedKind kind = asset.kind == AssetKind::texture ? CookedKind::texture : CookedKind::font;
        const fs::path cooked =
            asset.kind == AssetKind::texture ? cooked_texture_cache_path(asset) : cooked_font_cache_path(asset);
        std::optional<CachedAssetManifest> manifest;
        {
            std::lock_guard lock(cooked_cache_mutex(kind));
            manifest = read_cached_asset_manifest(cooked);
        }
        if (!manifest) continue;
        asset.content_hash = manifest->content_hash;
        asset.uncompressed_size = manifest->payload_size;
        asset.bounds_center = manifest->bounds_center;
        asset.bounds_dimensions = manifest->bounds_dimensions;
    }
}

// The passes that finish what the walk read, over `work` and the entities
// named (a whole load's, or a subtree's read again): the one path both take,
// so that a subtree's assets come out as a whole load makes them.
void complete_read_assets(SourceScene& scene, const fs::path& scope, AssetWork& work,
                          const std::vector<StableEntityId>& entities, const SceneLoadOptions& options,
                          PhaseLines& phases) {
    attach_cached_model_dependencies(scene, work);
    phases.end("attach_cached_dependencies");
    finish_read_assets(scene, scope, work, entities, options, phases);
}

void finish_read_assets(SourceScene& scene, const fs::path& scope, AssetWork& work,
                        const std::vector<StableEntityId>& entities, const SceneLoadOptions& options,
                        PhaseLines& phases) {
    work.add(resolve_material_texture_assets(scene, work.ids));
    phases.end("resolve_material_textures");
    // The texture assets the material pass added are warmed too.
    prewarm_asset_content_hashes(scene, work.ids);
    if (options.cook_assets) {
        std::vector<StableAssetId> cooked;
        cook_scene_assets(scene, scope, work, entities, cooked);
        if (options.cooked_payloads != nullptr) *options.cooked_payloads = std::move(cooked);
    } else if (options.attach_cached_manifests) {
        attach_cached_manifests(scene, work.ids);
        phases.end("attach_cached_manifests");
    }
    work.add(attach_store_previews(scene, entities));
    phases.end("attach_store_previews");
}

}  // namespace

std::optional<SourceScene> load_openusd_scene(const std::string& scene_path, std::ostream* profile,
                                              SceneLoadOptions options) {
    PhaseLines phases(profile);
    // A cooking load composes the scene afresh (the root's muted sublayers
    // left out); any other reads the process's cached editable stage, which
    // sees every edit the process made. Both hold the scene's lock: the fresh
    // stage reads the same in-memory layers an operation writes, and muting
    // changes the process-wide list an operation may be recording.
    usd::UsdStageRefPtr stage;
    std::unique_lock<std::recursive_mutex> lock = scene_lock(scene_path);
    if (options.cook_assets) {
        apply_muted_layers_from_root(scene_path);
        stage = open_stage_with_logged_edits(scene_path);
    } else {
        stage = editable_stage_for_scene(scene_path);
    }
    if (!stage) return std::nullopt;
    phases.end("open_stage");
    const fs::path scope = scene_project_scope(scene_path);
    SourceScene scene;
    scene.set_world_settings(read_world_settings(stage));
    for (const UsdPrim& root : stage->GetPseudoRoot().GetAllChildren()) collect_source_prims(scene, scene_path, root);
    if (lock.owns_lock()) lock.unlock();
    phases.end("collect_scene_prims");
    attach_project_catalog(scene, scene_path);
    phases.end("attach_project_catalog");
    prewarm_scene_asset_content_hashes(scene);
    phases.end("prewarm_skerry_asset_hashes");
    // A mesh's recipe hash is the cache hash of its source fingerprint, set by
    // the cached-dependency pass below for every mesh asset.
    phases.end("attach_mesh_recipe_hashes");
    attach_script_dependencies(scene, scope);
    phases.end("attach_script_dependencies");
    AssetWork work{scene.asset_ids(), {}, options.mesh_states};
    complete_read_assets(scene, scope, work, scene.entity_ids(), options, phases);
    return scene;
}

void forget_cooked_payloads(SourceScene& scene, const std::vector<StableAssetId>& cooked) {
    forget_cooked_payloads(scene, cooked, scene.asset_ids());
}

void forget_cooked_payloads(SourceScene& scene, const std::vector<StableAssetId>& cooked,
                            const std::vector<StableAssetId>& read) {
    for (const StableAssetId id : cooked) {
        if (SourceAsset* asset = scene.find_asset(id)) asset->payload.clear();
    }
    std::vector<StableAssetId> ids = read;
    ids.insert(ids.end(), cooked.begin(), cooked.end());
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    attach_cached_manifests(scene, ids);
}

std::vector<SourceAsset> project_catalog_assets(const std::string& scene_path) {
    std::vector<SourceAsset> assets;
    const std::optional<fs::path> root = find_project_files_root(scene_path);
    if (!root) return assets;
    for (const ComposedProjectAssetRecord& record : list_composed_project_asset_catalog(*root).runtime_assets()) {
        assets.push_back(catalog_source_asset(record));
    }
    return assets;
}

SourceScene load_source_scene(const std::string& scene_path, std::ostream* profile, SceneLoadOptions options) {
    std::optional<SourceScene> scene = load_openusd_scene(scene_path, profile, options);
    if (!scene) throw std::runtime_error("OpenUSD could not open scene: " + scene_path);
    return std::move(*scene);
}

}  // namespace tovel
