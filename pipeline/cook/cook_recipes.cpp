/*
 * Builds the recipe texts that identify a cook and turns them into cache file paths. A mesh text
 * comes from a pin on the current thread, from a prim held in memory, or from the source and its
 * composition layers, in that order of preference; textures and fonts build theirs straight from
 * the asset. The path functions hash the finished text, so the order of the pieces, the separators
 * and the markers all matter: altering one gives existing cooks new names. Path identities and the
 * keys of unsaved layers are remembered for the whole process, each behind its own mutex.
 */
#include "pipeline/cook/cook_recipes.hpp"

#include "pipeline/cook/cook_cache.hpp"
#include "pipeline/cook/model_dependencies.hpp"
#include "pipeline/cook/model_source.hpp"
#include "pipeline/cook/stage_prim_cook.hpp"

#include "libs/base/sha256.hpp"
#include "libs/usd/sdf/layer.hpp"
#include "project/file_identities.hpp"
#include "project/project_repository.hpp"

#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace tovel {
namespace fs = std::filesystem;

namespace {

// Counts entries, for both memos below. The test runs before an insert and uses "greater than", so
// a memo reaches 65537 entries before the next insert empties it whole.
constexpr std::size_t kIdentityMemoLimit = 65536;

// An empty file gives 0, which is a size like any other; only a missing, irregular or unreadable
// one gives none.
std::optional<std::uint64_t> regular_file_size(const fs::path& file) {
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return std::nullopt;
    const std::uintmax_t size = fs::file_size(file, error);
    if (error) return std::nullopt;
    return size;
}

bool is_existing_regular_file(const fs::path& file) {
    std::error_code error;
    return fs::is_regular_file(file, error);
}

// The already known hash is asked for first; the second call runs only when there is none. The
// result may still be empty, and callers must handle that.
std::optional<std::string> content_key_of(const fs::path& file) {
    if (auto key = cached_project_file_content_hash(file)) return key;
    return project_file_content_hash(file);
}

// A store URI stays the identity even when the asset has a resolved path, whereas
// asset_source_text prefers the resolved path for finding the bytes. The reference points into
// `asset`, so it must not outlive it.
const std::string& identity_input(const SourceAsset& asset) {
    if (asset.resolved_path.empty() || is_store_uri(asset.source)) return asset.source;
    return asset.resolved_path;
}

// Paths pass through here on their way into a recipe, because a workspace's own path in the text
// would give the same asset another cache name in each workspace.
std::string independent(std::string_view text) {
    return workspace_independent_project_path(fs::path(text)).string();
}

// The size and content key of the text a layer held open has in memory,
// when it has changes its file does not: a mesh cooked from a scene prim is
// cooked from the layers in memory, and the edit log keeps edits out of the
// files for a while (a save follows the reply, too). They are what the file
// gets once the layer is saved, so the recipe names the same cook before the
// save and after it. Kept per layer for its change count: an unchanged layer
// is written out once.
struct UnsavedLayer {
    std::uint64_t size = 0;
    std::string key;
};

std::optional<UnsavedLayer> unsaved_layer(const fs::path& file) {
    // Find returns only a layer that is already open and opens none, so for other files the answer
    // is none and the caller goes to the disk.
    const usd::SdfLayerRefPtr layer = usd::SdfLayer::Find(file.string());
    if (!layer || !layer->IsDirty()) return std::nullopt;
    struct Held {
        usd::SdfLayerHandle layer;
        std::uint64_t changes = 0;
        UnsavedLayer text;
    };
    static std::mutex mutex;
    static std::unordered_map<std::string, Held> held;
    // The count is read before the text is exported. An edit in between leaves the newer text
    // stored under the older count, and the next lookup misses it and exports again; the reverse
    // order could keep old text under a new count.
    const std::uint64_t changes = layer->GetChangeCount();
    {
        std::lock_guard lock(mutex);
        const auto found = held.find(file.string());
        // The path and the count are not enough: a layer closed and opened again under the same
        // path is another object, whose count could equal the remembered one.
        if (found != held.end() && found->second.layer == layer && found->second.changes == changes) {
            return found->second.text;
        }
    }
    // Export and hashing run without the lock, so a large layer does not hold up other threads.
    // Two threads may do the same work, and the later insert then replaces the earlier one.
    const std::string text = layer->ExportToString();
    UnsavedLayer unsaved{text.size(), sha256_content_key(std::as_bytes(std::span(text.data(), text.size())))};
    std::lock_guard lock(mutex);
    if (held.size() > kIdentityMemoLimit) held.clear();
    held.insert_or_assign(file.string(), Held{usd::SdfLayerHandle(layer), changes, unsaved});
    return unsaved;
}

// What a recipe says of a file it names, its size and content key: those of
// the text in memory while a layer held open has changes its file lacks.
struct FileState {
    std::optional<std::uint64_t> size;
    std::optional<std::string> key;
};

// Memory is asked before the disk, so a changed layer has a state even when its file does not
// exist. None means there is neither; a state with an empty key means the file is there but gave
// no hash.
std::optional<FileState> file_state(const fs::path& file) {
    if (std::optional<UnsavedLayer> unsaved = unsaved_layer(file)) return FileState{unsaved->size, std::move(unsaved->key)};
    if (!is_existing_regular_file(file)) return std::nullopt;
    return FileState{regular_file_size(file), content_key_of(file)};
}

// An empty recipe adds nothing, while the double-sided flag is written in both cases. Slots are
// written in order, so swapping two materials makes a different recipe.
void append_mesh_tail(std::string& out, const SourceAsset& asset) {
    if (!asset.recipe.empty()) {
        out += "|recipe:";
        out += asset.recipe;
    }
    out += "|double-sided:";
    out += asset.double_sided ? "true" : "false";
    for (const auto& slot : asset.material_slots) {
        out += "|material:";
        out += independent(slot);
    }
}

struct PinnedRecipe {
    std::uint64_t id = 0;
    std::string source;
    std::string recipe;
};

// Innermost last: a cook nested in another's pins its own asset.
thread_local std::vector<PinnedRecipe> pinned_recipes;

// Searching from the back finds the innermost pin for this asset. The pointer goes into the vector
// and is valid only until the next pin is added or removed, so callers copy the text at once.
const std::string* pinned_recipe(const SourceAsset& asset) {
    for (auto it = pinned_recipes.rbegin(); it != pinned_recipes.rend(); ++it) {
        if (it->id == asset.id.value && it->source == asset.source) return &it->recipe;
    }
    return nullptr;
}

}  // namespace

// `depth_` takes the size before the push: with two pins present it is 2, the new one gets index
// 2, and the destructor cuts the list back to 2. Pins must therefore end in reverse order, on the
// thread that made them.
MeshRecipePin::MeshRecipePin(const SourceAsset& asset, std::string recipe) : depth_(pinned_recipes.size()) {
    pinned_recipes.push_back({asset.id.value, asset.source, std::move(recipe)});
}

MeshRecipePin::~MeshRecipePin() { pinned_recipes.resize(depth_); }

// The "held-prim" marker keeps this text apart from those made from files. The content key stands
// in for file sizes and hashes, so no layer file is looked at here.
std::string held_prim_recipe(const SourceAsset& asset, std::string_view key) {
    std::string out(kMeshCookVersion);
    out += "|held-prim|";
    out += std::to_string(asset.id.value);
    out += '|';
    out += asset.path;
    out += '|';
    out += asset.source;
    out += '|';
    out += independent(asset.resolved_path);
    append_mesh_tail(out, asset);
    out += "|content:";
    out += key;
    return out;
}

// Empty text, store URIs and package-relative paths come back unchanged, as they are not plain
// file paths. Other answers are remembered by the text as given, so a link that is changed later
// keeps its earlier identity until the memo is emptied.
std::string canonical_asset_source_identity(const std::string& text) {
    if (text.empty() || is_store_uri(text) || is_package_relative_path(text)) return text;
    static std::mutex memo_mutex;
    static std::unordered_map<std::string, std::string> memo;
    {
        std::lock_guard lock(memo_mutex);
        if (auto found = memo.find(text); found != memo.end()) return found->second;
    }
    std::error_code error;
    // weakly_canonical accepts a path whose last parts do not exist. On an error the path is only
    // cleaned up as text, so "a/b/../c.usd" becomes "a/c.usd" with no links resolved.
    fs::path canonical = fs::weakly_canonical(fs::path(text), error);
    if (error) canonical = fs::path(text).lexically_normal();
    std::string identity = workspace_independent_project_path(canonical).string();
    std::lock_guard lock(memo_mutex);
    if (memo.size() > kIdentityMemoLimit) memo.clear();
    memo.insert_or_assign(text, identity);
    return identity;
}

// A failed hash is written out, not left off, so the text differs from the one made when the
// content can be read.
void append_project_file_generation(std::string& out, const fs::path& file, std::string_view separator) {
    out += separator;
    if (auto key = content_key_of(file)) {
        out += "skerry-hash:";
        out += *key;
    } else {
        out += "content-hash-unavailable";
    }
}

std::string mesh_file_cook_source_fingerprint(StableAssetId id, std::string_view name, std::string_view first_identity,
                                              std::string_view second_identity, std::string_view file) {
    std::string out(kMeshCookVersion);
    out += '|';
    out += std::to_string(id.value);
    out += '|';
    out += name;
    out += '|';
    out += independent(first_identity);
    out += '|';
    out += independent(second_identity);
    // The file whose state is recorded is `file`, then the second identity, then the first,
    // whichever is not empty. If it does not exist, the text ends after the identities; with 120
    // bytes it continues with "|size:120" and the content key.
    const std::string_view chosen = !file.empty() ? file : !second_identity.empty() ? second_identity : first_identity;
    if (const std::optional<FileState> state = chosen.empty() ? std::nullopt : file_state(fs::path(chosen))) {
        if (state->size) {
            out += "|size:";
            out += std::to_string(*state->size);
        }
        if (state->key) {
            out += "|skerry-hash:";
            out += *state->key;
        }
    }
    return out;
}

std::string mesh_asset_source_recipe_prefix(const SourceAsset& asset) {
    std::string out;
    // With a shared key, the id, path and source are left out, so assets with the same key,
    // recipe, sidedness and materials get the same text.
    if (!asset.shared_cook_key.empty()) {
        out = kMeshCookVersion;
        out += "|shared-composition:";
        out += asset.shared_cook_key;
    } else {
        const std::string identity = canonical_asset_source_identity(identity_input(asset));
        out = mesh_file_cook_source_fingerprint(asset.id, asset.path, identity, identity, asset_source_text(asset));
    }
    append_mesh_tail(out, asset);
    return out;
}

// The pin comes first, so a cook running under one keeps the same recipe, and with it the same
// file name, while its layers are edited. A prim held in memory comes before the layer files.
std::string mesh_asset_source_fingerprint(const SourceAsset& asset) {
    if (const std::string* pinned = pinned_recipe(asset)) return *pinned;
    if (const std::optional<std::string> key = held_stage_prim_key(asset)) return held_prim_recipe(asset, *key);
    return mesh_asset_layer_files_fingerprint(asset);
}

std::string mesh_asset_layer_files_fingerprint(const SourceAsset& asset) {
    std::string out = mesh_asset_source_recipe_prefix(asset);
    // Layers are added in the order of the index, so a reordered index is another recipe. A layer
    // of 120 bytes adds "|layer:", its path, ":size:120:" and its key.
    for (const fs::path& layer : read_mesh_composition_dependency_index(asset)) {
        if (const std::optional<FileState> state = file_state(layer)) {
            if (state->size) {
                out += "|layer:";
                out += independent(layer.string());
                out += ":size:";
                out += std::to_string(*state->size);
            }
            out += ":";
            out += state->key ? "skerry-hash:" + *state->key : std::string("content-hash-unavailable");
        } else {
            // A missing layer leaves a marker, so the recipe changes when the layer appears or
            // goes away.
            out += "|missing-layer:";
            out += layer.string();
        }
    }
    return out;
}

std::string texture_asset_recipe_text(const SourceAsset& asset) {
    const std::string identity = canonical_asset_source_identity(identity_input(asset));
    std::string out(kTextureCookVersion);
    // The identity stands on both sides of the store URI; both places are part of the hashed text,
    // so dropping the repeat would rename every cooked texture.
    for (const std::string& piece : {std::to_string(asset.id.value), asset.path, identity, asset.store_uri, identity}) {
        out += '|';
        out += piece;
    }
    const std::string& source = asset_source_text(asset);
    if (!source.empty()) {
        // An image inside a package has no file of its own, so "a.usdz[t.png]" is measured and
        // hashed as "a.usdz", and a change anywhere in the package changes the recipe.
        const fs::path file(outer_package_file(source));
        if (is_existing_regular_file(file)) {
            if (auto size = regular_file_size(file)) {
                out += "|size:";
                out += std::to_string(*size);
            }
            append_project_file_generation(out, file, "|");
        }
    }
    if (!asset.recipe.empty()) {
        out += "|recipe:";
        out += asset.recipe;
    }
    return out;
}

// Unlike the texture text, this one puts the asset's recipe before the size, and a source that is
// named but missing still adds "content-hash-unavailable".
std::string font_asset_recipe_text(const SourceAsset& asset) {
    const std::string identity = canonical_asset_source_identity(identity_input(asset));
    std::string out(kFontCookVersion);
    for (const std::string& piece : {std::to_string(asset.id.value), asset.path, identity, identity}) {
        out += '|';
        out += piece;
    }
    if (!asset.recipe.empty()) {
        out += "|recipe:";
        out += asset.recipe;
    }
    const std::string& source = asset_source_text(asset);
    if (!source.empty()) {
        if (auto size = regular_file_size(fs::path(source))) {
            out += "|size:";
            out += std::to_string(*size);
        }
        append_project_file_generation(out, fs::path(source), "|");
    }
    return out;
}

namespace {
fs::path cooked_file_in(const fs::path& folder, std::string_view recipe, CookedKind kind) {
    std::string name = std::to_string(cook_cache_hash(recipe));
    name += cooked_kind_suffix(kind);
    return folder / name;
}
}  // namespace

fs::path cooked_mesh_cache_path_for_recipe(const SourceAsset& asset, std::string_view recipe) {
    return cooked_file_in(mesh_cache_directory_for_asset(asset), recipe, CookedKind::mesh);
}

// Works out the fingerprint on each call, so two calls around a layer edit can name different
// files. Code that needs several files of one cook should take the recipe once and use
// cooked_mesh_cache_path_for_recipe.
fs::path cooked_mesh_cache_path(const SourceAsset& asset) {
    return cooked_mesh_cache_path_for_recipe(asset, mesh_asset_source_fingerprint(asset));
}

fs::path cooked_texture_cache_path(const SourceAsset& asset) {
    return cooked_file_in(cook_cache_directory_for_asset(asset, CookedKind::texture), texture_asset_recipe_text(asset),
                          CookedKind::texture);
}

// Like its siblings, this only works out a name; it does not check that a cooked file stands
// there.
fs::path cooked_font_cache_path(const SourceAsset& asset) {
    return cooked_file_in(cook_cache_directory_for_asset(asset, CookedKind::font), font_asset_recipe_text(asset),
                          CookedKind::font);
}

}  // namespace tovel
