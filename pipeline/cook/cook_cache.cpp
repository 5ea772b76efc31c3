/*
 * Finds the cache folders for cooked meshes, textures and fonts, and reads and writes the files in
 * them. An asset's path leads to a project root by walking up its parents, the root leads to one
 * folder per kind, and beside a cooked file sits a small text manifest with its payload's hash,
 * size and bounds. Writes into a folder with the cache layout go through a descriptor opened one
 * folder at a time; other paths are written directly. The migration record and the root memo are
 * process-wide and guarded by their own mutexes, while the per-kind mutexes are handed out and not
 * locked here.
 */
#include "pipeline/cook/cook_cache.hpp"

#include "libs/base/atomic_file.hpp"
#include "libs/base/file_descriptor.hpp"
#include "project/project.hpp"
#include "project/project_repository.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <set>
#include <unordered_map>

namespace tovel {
namespace fs = std::filesystem;

namespace {

// The parser compares this with a single word, so it must not contain whitespace. Changing it
// makes existing manifests read as none.
constexpr std::string_view kManifestTag = "vorn-cooked-asset-manifest-v1";


// Normalising works on the text alone: ".." is folded away without a look at the disk, and links
// are not resolved.
std::optional<fs::path> absolute_normal(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error) return std::nullopt;
    return absolute.lexically_normal();
}

// Steps shared by the root searches: outer package file, absolute and
// normal, and the parent when the path is not a folder.
std::optional<fs::path> search_start_folder(const fs::path& path) {
    auto absolute = absolute_normal(outer_package_file(path.string()));
    if (!absolute) return std::nullopt;
    std::error_code error;
    // A path that does not exist is no directory either, so the search for a missing file still
    // starts at the folder it would be in.
    if (!fs::is_directory(*absolute, error)) return absolute->parent_path();
    return absolute;
}

std::string append_suffix(const fs::path& path, std::string_view suffix) {
    std::string text = path.string();
    text.append(suffix);
    return text;
}

// Does not depend on the locale, so the decimal point is always one that from_chars accepts. Six
// digits lose precision: 0.1234567 is read back as 0.123457. An infinite or NaN value is written
// as a word that parse_number refuses, which makes the whole manifest unreadable.
void append_float(std::string& out, float value) {
    char buffer[64];
    // Six significant digits in the general notation, as "%g" writes them.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                std::chars_format::general, 6);
    out.append(buffer, result.ptr);
}

// Hands out views into the given text, which must outlive the words. Runs of whitespace count as
// one separator, so line breaks in a manifest carry no meaning when it is read.
class WordReader {
public:
    explicit WordReader(std::string_view text) : text_(text) {}
    std::optional<std::string_view> next() {
        while (position_ < text_.size() && is_space(text_[position_])) ++position_;
        if (position_ >= text_.size()) return std::nullopt;
        std::size_t begin = position_;
        while (position_ < text_.size() && !is_space(text_[position_])) ++position_;
        return text_.substr(begin, position_ - begin);
    }

private:
    static bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
    std::string_view text_;
    std::size_t position_ = 0;
};

// Accepts a word only when the number uses up all of it: "12" gives 12, while "12x", an
// overflowing value and, for unsigned types, "-1" give none. A missing word passes through as
// none, so callers can feed it next() directly.
template <class T>
std::optional<T> parse_number(std::optional<std::string_view> word) {
    if (!word) return std::nullopt;
    T value{};
    auto result = std::from_chars(word->data(), word->data() + word->size(), value);
    if (result.ec != std::errc{} || result.ptr != word->data() + word->size()) return std::nullopt;
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value)) return std::nullopt;
    }
    return value;
}

// The cache folder chain of `folder` when it has the cache layout:
// <root>/.derived/derived-artifacts/cooked/<Kind>.
std::optional<std::pair<fs::path, std::array<std::string, 4>>> cache_folder_chain(const fs::path& folder) {
    std::vector<std::string> parts;
    for (const auto& part : folder) parts.push_back(part.string());
    // Four fixed names plus at least one part for the root.
    // "/p/.derived/derived-artifacts/cooked/Meshes" splits into six parts and gives the root "/p";
    // the same path without any root has four and is not treated as a cache folder.
    if (parts.size() < 5) return std::nullopt;
    const std::size_t n = parts.size();
    const std::string& kind = parts[n - 1];
    if (parts[n - 4] != ".derived" || parts[n - 3] != "derived-artifacts" || parts[n - 2] != "cooked") return std::nullopt;
    if (kind != "Meshes" && kind != "Textures" && kind != "Fonts") return std::nullopt;
    return std::pair{folder.parent_path().parent_path().parent_path().parent_path(),
                     std::array<std::string, 4>{parts[n - 4], parts[n - 3], parts[n - 2], kind}};
}

// Creates and enters each folder of the chain below `root` without following
// a link; the descriptor of the last one, or an invalid one.
UniqueFd open_cache_folder(const fs::path& root, const std::array<std::string, 4>& chain) {
    // The root itself may be reached through links; only the folders below it are held to being
    // real ones. It is created when the first open fails, then opened once more.
    UniqueFd current(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current.ok()) {
        std::error_code error;
        fs::create_directories(root, error);
        current = UniqueFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!current.ok()) return current;
    }
    for (const auto& name : chain) {
        // An existing entry is fine here, as another thread or process may have made it first.
        // Whether it is a real folder is decided by the openat below, which fails on a link or a
        // plain file. Both calls work relative to the parent's descriptor, so renaming a folder
        // already entered does not lead the walk elsewhere.
        if (::mkdirat(current.get(), name.c_str(), 0777) != 0 && errno != EEXIST) return UniqueFd(-1);
        UniqueFd next(::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.ok()) return next;
        current = std::move(next);
    }
    return current;
}

}  // namespace

std::uint64_t cook_cache_hash(std::string_view text) {
    return cooked_asset_content_hash(std::as_bytes(std::span(text.data(), text.size())));
}

// These names must match the list in cache_folder_chain: a kind missing there would be written by
// the direct path, without the folder-by-folder entry. A value outside the enum falls back to the
// mesh name, as it does for the suffix and the mutex.
std::string_view cooked_kind_folder_name(CookedKind kind) {
    switch (kind) {
        case CookedKind::mesh: return "Meshes";
        case CookedKind::texture: return "Textures";
        case CookedKind::font: return "Fonts";
    }
    return "Meshes";
}

std::string_view cooked_kind_suffix(CookedKind kind) {
    switch (kind) {
        case CookedKind::mesh: return ".tovelmesh";
        case CookedKind::texture: return ".vorntexture";
        case CookedKind::font: return ".vornfont";
    }
    return ".tovelmesh";
}

// One mutex per kind, so work on textures does not wait for meshes. They live until the program
// ends and are not recursive: a thread holding one must not lock it again.
std::mutex& cooked_cache_mutex(CookedKind kind) {
    static std::mutex cooked_mesh_cache_mutex;
    static std::mutex cooked_texture_cache_mutex;
    static std::mutex cooked_font_cache_mutex;
    switch (kind) {
        case CookedKind::mesh: return cooked_mesh_cache_mutex;
        case CookedKind::texture: return cooked_texture_cache_mutex;
        case CookedKind::font: return cooked_font_cache_mutex;
    }
    return cooked_mesh_cache_mutex;
}

// Returns the path whether or not the folder exists; the folders are created when a file is
// written.
fs::path derived_cook_cache_directory(const fs::path& root, CookedKind kind, bool project_root) {
    const std::string_view folder_name = cooked_kind_folder_name(kind);
    fs::path folder = root / ".derived" / "derived-artifacts" / "cooked" / folder_name;
    // Only a project's own older cache is moved: moving folders of whatever
    // the working directory happens to be would touch files we do not own.
    if (!project_root) return folder;

    static std::mutex migration_mutex;
    static std::set<std::string> migrated;
    std::lock_guard lock(migration_mutex);
    // Recorded before the move is tried, so each folder gets one attempt per process, even if it
    // fails. The lock is held throughout, which makes a second caller wait until the move is over.
    if (!migrated.insert(folder.string()).second) return folder;
    std::error_code error;
    // Anything already at the new place, even a dangling link, stops the move, and the older cache
    // must be a real folder, not a link to one.
    if (fs::symlink_status(folder, error).type() != fs::file_type::not_found) return folder;
    const fs::path older = root / "Cooked" / folder_name;
    if (fs::symlink_status(older, error).type() != fs::file_type::directory) return folder;
    // rename does not create missing parents, so they have to exist first. If either step fails,
    // the older folder stays where it was and the new path is still returned.
    fs::create_directories(folder.parent_path(), error);
    if (!error) fs::rename(older, folder, error);
    return folder;
}

// Cuts at the first bracket, so nested packages give the outermost file: "a.usdz[b.usdz[c.usd]]"
// becomes "a.usdz". A name such as "tex[1].png" does not end in a bracket and stays whole.
std::string outer_package_file(const std::string& path) {
    if (path.empty() || path.back() != ']') return path;
    const std::size_t open = path.find('[');
    if (open == std::string::npos || open == 0) return path;
    return path.substr(0, open);
}

std::optional<fs::path> nearest_project_root_for_asset(const fs::path& path) {
    auto folder = search_start_folder(path);
    if (!folder) return std::nullopt;
    fs::path current = *folder;
    while (!current.empty()) {
        std::error_code error;
        if (is_project_package_path(current) && fs::is_directory(current, error))
            return workspace_independent_project_path(current);
        // The parent of "/" is "/" itself, so without this comparison the loop would never end for
        // a path outside any project.
        fs::path parent = current.parent_path();
        if (parent == current) break;
        current = std::move(parent);
    }
    return std::nullopt;
}

namespace {
// An empty root records a search that found nothing; the time is consulted only for such entries.
struct ProjectRootMemo {
    std::optional<fs::path> root;
    std::chrono::steady_clock::time_point taken;
};
}  // namespace

// Finds the closest folder holding a project.json. Results are remembered per start folder, so
// files side by side share one search.
std::optional<fs::path> nearest_physical_project_root_for_asset(const fs::path& path) {
    auto folder = search_start_folder(path);
    if (!folder) return std::nullopt;
    const auto now = std::chrono::steady_clock::now();
    static std::mutex memo_mutex;
    static std::unordered_map<std::string, ProjectRootMemo> memo;
    const std::string key = folder->string();
    {
        std::lock_guard lock(memo_mutex);
        auto found = memo.find(key);
        if (found != memo.end()) {
            // A found root is kept for the life of the process and not checked again. A miss
            // counts for five seconds only, so a project.json added later is noticed: after a miss
            // at 0 s, a call at 4 s returns none and one at 5 s searches again.
            if (found->second.root) return found->second.root;
            if (now - found->second.taken < std::chrono::seconds(5)) return std::nullopt;
        }
    }
    // The walk touches the disk and runs without the lock. Two threads may search the same folder
    // at once; the later one simply overwrites the entry.
    std::optional<fs::path> root;
    fs::path current = *folder;
    while (!current.empty()) {
        std::error_code error;
        if (fs::is_regular_file(current / "project.json", error)) {
            root = current;
            break;
        }
        fs::path parent = current.parent_path();
        if (parent == current) break;
        current = std::move(parent);
    }
    std::lock_guard lock(memo_mutex);
    memo[key] = ProjectRootMemo{root, now};
    return root;
}

// Unlike the searches above, this one does not cut a package suffix, returns the matching folder
// as found, and starts with filesystem calls that throw on errors.
std::optional<fs::path> nearest_project_root(const fs::path& path) {
    fs::path current = fs::absolute(path).lexically_normal();
    if (!fs::is_directory(current)) current = current.parent_path();
    while (!current.empty()) {
        std::error_code error;
        if (is_project_package_path(current) && fs::is_directory(current, error)) return current;
        fs::path parent = current.parent_path();
        if (parent == current) break;
        current = std::move(parent);
    }
    return std::nullopt;
}

// The result refers to a member of the asset and is valid only as long as the asset is.
const std::string& asset_source_text(const SourceAsset& asset) {
    return asset.resolved_path.empty() ? asset.source : asset.resolved_path;
}

fs::path cook_cache_directory_for_asset(const SourceAsset& asset, CookedKind kind) {
    const std::string& source = asset_source_text(asset);
    if (!source.empty()) {
        if (auto root = nearest_project_root_for_asset(source)) return derived_cook_cache_directory(*root, kind, true);
    }
    // A source that is empty or lies outside any project uses the working directory, so the folder
    // then depends on where the process runs.
    return derived_cook_cache_directory(fs::current_path(), kind, false);
}

// The suffix is added to the full name, "a.tovelmesh" giving "a.tovelmesh.manifest-v1", so the
// manifest lies in the same folder and its write takes the same route as the cooked file's.
fs::path cached_asset_manifest_path(const fs::path& cooked_file) {
    return append_suffix(cooked_file, ".manifest-v1");
}

// Four lines: the tag, then for example "123 4096" for hash and size, "0 1.5 0" for the centre and
// "2 3 2" for the dimensions. The order must match parse_cached_asset_manifest, which reads by
// position.
std::string cached_asset_manifest_text(const CachedAssetManifest& manifest) {
    std::string text(kManifestTag);
    text += '\n';
    text += std::to_string(manifest.content_hash);
    text += ' ';
    text += std::to_string(manifest.payload_size);
    text += '\n';
    for (const auto* triple : {&manifest.bounds_center, &manifest.bounds_dimensions}) {
        for (std::size_t i = 0; i < 3; ++i) {
            if (i > 0) text += ' ';
            append_float(text, (*triple)[i]);
        }
        text += '\n';
    }
    return text;
}

std::optional<CachedAssetManifest> parse_cached_asset_manifest(std::string_view text) {
    WordReader words(text);
    if (words.next() != kManifestTag) return std::nullopt;
    CachedAssetManifest manifest;
    auto hash = parse_number<std::uint64_t>(words.next());
    auto size = parse_number<std::uint64_t>(words.next());
    // Zero stands for a missing value in both fields, so a manifest holding one is refused as a
    // whole.
    if (!hash || !size || *hash == 0 || *size == 0) return std::nullopt;
    manifest.content_hash = *hash;
    manifest.payload_size = *size;
    for (auto* triple : {&manifest.bounds_center, &manifest.bounds_dimensions}) {
        for (float& value : *triple) {
            auto parsed = parse_number<float>(words.next());
            if (!parsed) return std::nullopt;
            value = *parsed;
        }
    }
    return manifest;
}

// A manifest that is missing, empty, not a regular file or malformed gives none; the caller cannot
// tell these cases apart.
std::optional<CachedAssetManifest> read_cached_asset_manifest(const fs::path& cooked_file) {
    auto bytes = cook::read_binary_file(cached_asset_manifest_path(cooked_file));
    if (!bytes) return std::nullopt;
    return parse_cached_asset_manifest(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

void write_cached_asset_manifest(const fs::path& cooked_file, std::span<const std::byte> payload,
                                 const MeshGeometry* geometry) {
    // An empty payload gets no manifest, since the parser would refuse a size of 0. Without
    // geometry the bounds keep their defaults, and a failed write is not reported to the caller.
    if (payload.empty()) return;
    CachedAssetManifest manifest;
    manifest.content_hash = cooked_asset_content_hash(payload);
    manifest.payload_size = payload.size();
    if (geometry) {
        manifest.bounds_center = geometry->bounds_center;
        manifest.bounds_dimensions = geometry->bounds_dimensions;
    }
    const std::string text = cached_asset_manifest_text(manifest);
    (void)cook::write_binary_file_atomically(cached_asset_manifest_path(cooked_file),
                                       std::as_bytes(std::span(text.data(), text.size())));
}

std::optional<std::vector<std::byte>> cook::read_binary_file(const fs::path& path) {
    // Non-blocking so that a named pipe in the cache cannot stall the reader.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!file.ok()) return std::nullopt;
    struct stat info {};
    // Asked of the open descriptor, so the answer belongs to the very file that is read below. An
    // empty file counts as unreadable.
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 1) return std::nullopt;
    std::vector<std::byte> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    // A read may deliver less than asked or be interrupted by a signal, hence the loop. If the
    // file ends before the size seen above, the partial content is dropped and none is returned;
    // bytes appended after that point are not read.
    while (done < bytes.size()) {
        const ssize_t n = ::read(file.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

bool cook::write_binary_file_atomically(const fs::path& path, std::span<const std::byte> bytes) {
    const fs::path folder = path.parent_path();
    if (auto chain = cache_folder_chain(folder)) {
        // Must stay open until the write has returned: the path built below, such as
        // "/proc/self/fd/7/a.tovelmesh", stops leading to the folder once the descriptor is
        // closed.
        UniqueFd cache_folder = open_cache_folder(chain->first, chain->second);
        if (!cache_folder.ok()) return false;
        // The descriptor's own path pins the folder that was checked, so a
        // link swapped in afterwards cannot redirect the write.
        const fs::path pinned = fs::path("/proc/self/fd") / std::to_string(cache_folder.get()) / path.filename();
        AtomicWriteOptions options;
        // The parent is the open descriptor's own entry, which already exists, so there is nothing
        // to create.
        options.create_parent_folders = false;
        return write_file_atomically(pinned, bytes, options).ok();
    }
    return write_file_atomically(path, bytes).ok();
}

}  // namespace tovel
