/*
 * Keeps two kinds of side file for cooked models: a binary list of the assets a model depends on,
 * and a text index of the layers a mesh is composed from. On writing, paths are turned into a
 * workspace-independent form; on reading, they are mapped back into the project of the asset that
 * asks. Readers treat a tag, key or field that does not fit as no data rather than as an error.
 * Path mapping and index reading each keep a process-wide memo behind a mutex, while writers skip
 * files whose bytes would not change, which keeps the index memo valid.
 */
#include "pipeline/cook/model_dependencies.hpp"

#include "pipeline/cook/cook_cache.hpp"
#include "pipeline/cook/cook_recipes.hpp"
#include "pipeline/cook/dependency_bytes.hpp"
#include "pipeline/cook/model_source.hpp"

#include "engine/core/scene/material_payload.hpp"
#include "project/project_repository.hpp"

#include <algorithm>
#include <exception>
#include <mutex>
#include <unordered_map>

namespace tovel {
namespace fs = std::filesystem;

namespace {

// Bounds the count field on reading; a larger count rejects the file before any entry is looked
// at.
constexpr std::uint32_t kMaxDependencyEntries = 65536;
constexpr std::size_t kUriMemoLimit = 65536;

// "a.usdz[b/c.usda]" -> ("a.usdz", "b/c.usda").
std::pair<std::string, std::string> split_package(const std::string& text) {
    const std::string outer = outer_package_file(text);
    if (outer == text) return {text, {}};
    // The two characters left out are the brackets: here 16 characters with an outer part of 6
    // give substr(7, 8).
    return {outer, text.substr(outer.size() + 1, text.size() - outer.size() - 2)};
}

std::string join_package(const std::string& outer, const std::string& inner) { return outer + "[" + inner + "]"; }

void append_text(std::vector<std::byte>& out, std::string_view text) {
    append_dependency_bytes(out, std::as_bytes(std::span(text.data(), text.size())));
}

// Compares whole components, so a name such as "a..b" does not count as a step upwards.
bool has_parent_component(const fs::path& path) {
    return std::any_of(path.begin(), path.end(), [](const fs::path& part) { return part == ".."; });
}

// The counterpart of next_quoted: a"b is written as "a\"b" and reads back unchanged, and line
// breaks inside a text survive because only the closing quote ends it.
std::string quoted_text(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Reads one value the way a quoted-string extraction does: a quoted text
// with backslash escapes, or a bare whitespace-delimited word. None at the
// end of the text or for a quote that never closes.
std::optional<std::string> next_quoted(std::string_view text, std::size_t& position) {
    auto space = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; };
    while (position < text.size() && space(text[position])) ++position;
    if (position >= text.size()) return std::nullopt;
    std::string out;
    // A bare word ends at whitespace only, and quotes or backslashes inside it are kept as they
    // are.
    if (text[position] != '"') {
        while (position < text.size() && !space(text[position])) out += text[position++];
        return out;
    }
    ++position;
    while (position < text.size()) {
        char c = text[position++];
        if (c == '"') return out;
        if (c == '\\') {
            // A backslash as the last character has nothing to escape, so the text counts as
            // unclosed.
            if (position >= text.size()) return std::nullopt;
            c = text[position++];
        }
        out += c;
    }
    return std::nullopt;
}

// A mesh cooks again at every edit of a layer it is composed from, mostly
// to the same side files: one that holds its bytes already is left as it
// is, which spares the sync and rename of a write (and keeps the index's
// memo, keyed by size and time, valid).
void publish_side_file(const fs::path& path, std::span<const std::byte> bytes) {
    const std::optional<std::vector<std::byte>> held = cook::read_binary_file(path);
    // The four-iterator form compares lengths too, so a held file that is merely a prefix of the
    // new bytes is still replaced.
    if (held && std::equal(held->begin(), held->end(), bytes.begin(), bytes.end())) return;
    (void)cook::write_binary_file_atomically(path, bytes);
}

}  // namespace

fs::path cached_model_dependencies_path(const SourceAsset& owner) {
    return cooked_mesh_cache_path(owner).string() + ".model-dependencies-v1";
}

void append_dependency_bytes(std::vector<std::byte>& out, std::span<const std::byte> bytes) {
    append_dependency_u32(out, static_cast<std::uint32_t>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The field order is the format: decode_cached_model_dependencies reads the same seven fields in
// the same sequence, so the two change together. The id is not stored, as the reader derives it
// again from the path.
std::vector<std::byte> encode_cached_model_dependencies(const std::vector<SourceAsset>& assets) {
    std::vector<std::byte> out;
    append_text(out, kModelDependenciesTag);
    append_dependency_u32(out, static_cast<std::uint32_t>(assets.size()));
    for (const SourceAsset& asset : assets) {
        append_dependency_u32(out, static_cast<std::uint32_t>(asset.kind));
        append_text(out, asset.path);
        append_text(out, asset.name);
        append_text(out, workspace_independent_dependency_uri(asset.source));
        append_text(out, asset.store_uri);
        append_text(out, workspace_independent_dependency_uri(asset.resolved_path));
        append_dependency_bytes(out, asset.payload);
    }
    return out;
}

// Reads the header alone. A count returned here does not promise that the entries behind it
// decode.
std::optional<std::uint32_t> cached_model_dependencies_count(std::span<const std::byte> bytes) {
    std::size_t position = 0;
    auto tag = read_dependency_string(bytes, position);
    if (!tag || *tag != kModelDependenciesTag) return std::nullopt;
    auto count = read_dependency_u32(bytes, position);
    if (!count || *count > kMaxDependencyEntries) return std::nullopt;
    return count;
}

// All or nothing: one bad entry discards the whole list. The empty result also stands for a valid
// file with no entries; cached_model_dependencies_count tells the two apart.
std::vector<SourceAsset> decode_cached_model_dependencies(const SourceAsset& owner, std::span<const std::byte> bytes) {
    std::size_t position = 0;
    auto tag = read_dependency_string(bytes, position);
    if (!tag || *tag != kModelDependenciesTag) return {};
    auto count = read_dependency_u32(bytes, position);
    if (!count || *count > kMaxDependencyEntries) return {};
    std::vector<SourceAsset> assets;
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto kind = read_dependency_u32(bytes, position);
        auto path = read_dependency_string(bytes, position);
        auto name = read_dependency_string(bytes, position);
        auto source = read_dependency_string(bytes, position);
        auto store_uri = read_dependency_string(bytes, position);
        auto resolved = read_dependency_string(bytes, position);
        auto payload = read_dependency_block(bytes, position, kMaxDependencyPayloadBytes);
        // The fields are checked together before any is used, since each reader can come back
        // empty on truncated input.
        if (!kind || !path || !name || !source || !store_uri || !resolved || !payload) return {};
        // The number is cast to AssetKind further down, so values outside 1 to 7 are turned away
        // here. The path must not be empty because the id is made from it.
        if (*kind < 1 || *kind > 7 || path->empty()) return {};
        if (*kind == static_cast<std::uint32_t>(AssetKind::material)) {
            if (payload->empty()) return {};
            // A trial decode whose result is thrown away; it makes a broken material fail here,
            // with the rest of the list, instead of at its first use.
            try {
                (void)decode_material_payload(*payload);
            } catch (const std::exception&) {
                return {};
            }
        }
        SourceAsset asset;
        asset.id = make_stable_asset_id(*path);
        asset.kind = static_cast<AssetKind>(*kind);
        asset.name = std::move(*name);
        asset.path = std::move(*path);
        asset.store_uri = std::move(*store_uri);
        asset.payload = std::move(*payload);
        // An empty source or resolved path means the owner's own. A stored source stays
        // workspace-independent, while a stored resolved path is mapped into the owner's project.
        asset.source = source->empty() ? owner.source : workspace_independent_dependency_uri(*source);
        asset.resolved_path =
            resolved->empty() ? owner.resolved_path : dependency_uri_for_current_workspace(*resolved, owner);
        asset.dependency_generation_complete = true;
        asset.active = true;
        // Entries are bounded by the bytes they take, so this never grows
        // past what the input can describe.
        assets.push_back(std::move(asset));
    }
    // Bytes left over mean the count and the content disagree, so nothing read so far is kept.
    if (position != bytes.size()) return {};
    return assets;
}

void write_cached_model_dependencies(const SourceAsset& owner, const std::vector<SourceAsset>& assets) {
    publish_side_file(cached_model_dependencies_path(owner), encode_cached_model_dependencies(assets));
}

std::string workspace_independent_dependency_uri(const std::string& uri) {
    if (uri.empty() || is_store_uri(uri)) return uri;
    // Only the outer file of a package path lies on disk and gets mapped; the part in brackets is
    // a name inside the package and is kept as it is.
    if (is_package_relative_path(uri)) {
        auto [outer, inner] = split_package(uri);
        return join_package(workspace_independent_project_path(fs::path(outer)).string(), inner);
    }
    return workspace_independent_project_path(fs::path(uri)).string();
}

// Maps a stored path into the project that holds the owner. Whenever a step finds no usable
// mapping the uri comes back as given, and that answer is remembered as well.
std::string dependency_uri_for_current_workspace(const std::string& uri, const SourceAsset& owner) {
    if (uri.empty() || is_store_uri(uri)) return uri;
    static std::mutex memo_mutex;
    static std::unordered_map<std::string, std::string> memo;
    // The owner's source belongs in the key because it selects the project: the same uri can map
    // differently for two owners.
    const std::string key = uri + "\n" + asset_source_text(owner);
    {
        std::lock_guard lock(memo_mutex);
        if (auto found = memo.find(key); found != memo.end()) return found->second;
    }
    // Runs without the lock, so a slow project lookup does not hold up other threads. Two threads
    // may work out the same key, in which case the later insert replaces the earlier.
    auto compute = [&]() -> std::string {
        auto [outer, inner] = split_package(uri);
        const fs::path mapped = workspace_independent_project_path(fs::path(outer));
        if (!mapped.has_root_path()) return uri;
        auto project = nearest_physical_project_root_for_asset(fs::path(asset_source_text(owner)));
        if (!project) return uri;
        // If the mapped path is /P/tex/a.png and the project's independent form is /P, this is
        // tex/a.png, which is then joined to the physical project root.
        const fs::path relative =
            mapped.lexically_relative(workspace_independent_project_path(*project)).lexically_normal();
        // An empty result means the two paths have no lexical relation, and ".." means the file
        // lies outside the project; neither can be carried over.
        if (relative.empty() || relative.has_root_path() || has_parent_component(relative)) return uri;
        const std::string joined = (*project / relative).lexically_normal().string();
        // The second test keeps the brackets of a package path whose inner part is empty.
        return inner.empty() && !is_package_relative_path(uri) ? joined : join_package(joined, inner);
    };
    std::string answer = compute();
    std::lock_guard lock(memo_mutex);
    // The memo is dropped whole instead of entry by entry, which bounds its memory at the price of
    // computing the answers again.
    if (memo.size() > kUriMemoLimit) memo.clear();
    memo.insert_or_assign(key, answer);
    return answer;
}

// Identifies what an index was written for. Assets with the same shared cook key get the same
// text; others fall back to the identity of their source.
std::string mesh_composition_key(const SourceAsset& asset) {
    std::string key = "shared-composition:";
    key += asset.shared_cook_key.empty() ? canonical_asset_source_identity(asset_source_text(asset))
                                         : asset.shared_cook_key;
    return key;
}

fs::path mesh_composition_dependency_index_path(const SourceAsset& asset) {
    const std::string key = mesh_composition_key(asset);
    std::string name;
    // Without a shared key the asset id keeps two assets of one source in separate files. With one
    // the id is left out, so that assets sharing the key agree on the file name.
    if (asset.shared_cook_key.empty()) {
        name = std::to_string(asset.id.value);
        name += '-';
    }
    // The name carries only a hash. The full key is also stored inside the file and compared on
    // reading, so two keys with the same hash cannot pass for each other.
    name += std::to_string(cook_cache_hash(key));
    name += ".usd-composition-index-v1";
    return mesh_cache_directory_for_asset(asset) / name;
}

// One item per line: the bare tag, the quoted key, then each layer quoted. Quoting lets paths with
// spaces come back whole.
std::string mesh_composition_index_text(std::string_view key, const std::vector<fs::path>& layers) {
    std::string text(kCompositionIndexTag);
    text += '\n';
    text += quoted_text(key);
    text += '\n';
    for (const fs::path& layer : layers) {
        text += quoted_text(layer.string());
        text += '\n';
    }
    return text;
}

std::optional<std::vector<std::string>> parse_mesh_composition_index(std::string_view text, std::string_view key) {
    std::size_t position = 0;
    auto tag = next_quoted(text, position);
    // The tag is a bare word; a quoted read of it gives the same text.
    if (!tag || *tag != kCompositionIndexTag) return std::nullopt;
    auto stored_key = next_quoted(text, position);
    // None means the file is not an index for this key; a match without layers gives an empty list
    // instead.
    if (!stored_key || *stored_key != key) return std::nullopt;
    std::vector<std::string> entries;
    while (auto entry = next_quoted(text, position)) {
        if (!entry->empty()) entries.push_back(std::move(*entry));
    }
    return entries;
}

namespace {
// The mapped paths of one index file, good for as long as its key, size and modification time all
// stay the same.
struct DependencyIndexMemo {
    std::string key;
    std::uintmax_t size = 0;
    fs::file_time_type modified;
    std::vector<fs::path> paths;
};
}  // namespace

std::vector<fs::path> read_mesh_composition_dependency_index(const SourceAsset& asset) {
    const std::string& source = asset_source_text(asset);
    if (!is_openusd_model_source(source)) return {};
    const fs::path index = mesh_composition_dependency_index_path(asset);
    const std::string key = mesh_composition_key(asset);

    static std::mutex memo_mutex;
    static std::unordered_map<std::string, DependencyIndexMemo> memo;
    std::error_code error;
    // Size and time are taken before the bytes are read. If the file is replaced in between, the
    // new content is stored under the old stamp, which the next call normally finds outdated and
    // reads again.
    const std::uintmax_t size = fs::file_size(index, error);
    // Without a size there is no stamp to compare, so the memo is neither consulted nor filled,
    // though the read is still tried.
    const bool have_size = !error;
    fs::file_time_type modified{};
    if (have_size) {
        modified = fs::last_write_time(index, error);
        std::lock_guard lock(memo_mutex);
        auto found = memo.find(index.string());
        if (found != memo.end() && found->second.key == key && found->second.size == size &&
            found->second.modified == modified)
            return found->second.paths;
    }
    auto bytes = cook::read_binary_file(index);
    if (!bytes) return {};
    auto entries =
        parse_mesh_composition_index(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), key);
    if (!entries) return {};

    const auto physical = nearest_physical_project_root_for_asset(fs::path(source));
    std::vector<fs::path> paths;
    paths.reserve(entries->size());
    for (const std::string& entry : *entries) {
        const fs::path independent = workspace_independent_project_path(fs::path(entry));
        const auto root = nearest_project_root_for_asset(independent);
        // The fallback when no project is found on either side, or when the layer lies outside its
        // project root: the stored path, only normalised.
        fs::path mapped = fs::path(entry).lexically_normal();
        if (root && physical) {
            // With root /P, entry /P/geo/a.usda and the asset's project at /w/P, the relative part
            // is geo/a.usda and the result /w/P/geo/a.usda.
            const fs::path relative = independent.lexically_relative(*root).lexically_normal();
            const std::string text = relative.string();
            if (!relative.empty() && !relative.has_root_path() && !text.starts_with(".."))
                mapped = (*physical / relative).lexically_normal();
        }
        paths.push_back(std::move(mapped));
    }
    if (have_size) {
        std::lock_guard lock(memo_mutex);
        memo.insert_or_assign(index.string(), DependencyIndexMemo{key, size, modified, paths});
    }
    return paths;
}

void write_mesh_composition_dependency_index(const SourceAsset& asset, const std::vector<fs::path>& layers) {
    const std::string identity = canonical_asset_source_identity(asset_source_text(asset));
    if (!is_openusd_model_source(identity)) return;
    std::vector<fs::path> sorted = layers;
    // Sorting and dropping duplicates makes the text independent of the order in which layers were
    // found, so an unchanged set gives equal bytes and publish_side_file leaves the file alone.
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<fs::path> stored;
    stored.reserve(sorted.size());
    for (const fs::path& layer : sorted) stored.push_back(workspace_independent_project_path(layer).lexically_normal());
    const std::string text = mesh_composition_index_text(mesh_composition_key(asset), stored);
    publish_side_file(mesh_composition_dependency_index_path(asset), std::as_bytes(std::span(text.data(), text.size())));
}

}  // namespace tovel
