#include "libs/usd/sdf/layer.hpp"

#include <algorithm>
#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "libs/base/write_temporaries.hpp"
#include "libs/usd/ar/mapped_file.hpp"
#include "libs/usd/ar/resolver.hpp"
#include "libs/usd/sdf/edited_paths.hpp"
#include "libs/usd/sdf/file_format.hpp"
#include "libs/usd/sdf/layer_edit_watch.hpp"
#include "libs/usd/sdf/spec.hpp"
#include "libs/usd/sdf/text_reader.hpp"

namespace tovel::usd {
namespace fs = std::filesystem;

struct SdfLayerRegistry {
    std::recursive_mutex mutex;
    std::map<std::string, std::weak_ptr<SdfLayer>> layers;
    std::set<std::string> muted;
};

namespace {

using Registry = SdfLayerRegistry;

// Set while an SdfLayerRegistryScope of this thread is alive.
thread_local std::shared_ptr<Registry> t_scoped_registry;

const std::shared_ptr<Registry>& current_registry() {
    // Never destroyed: it outlives every layer's destructor.
    static const auto* shared = new std::shared_ptr<Registry>(std::make_shared<Registry>());
    return t_scoped_registry ? t_scoped_registry : *shared;
}

Registry& registry() { return *current_registry(); }

// Process-wide, scopes included: an anonymous identifier names one layer
// wherever it is looked up.
std::atomic<std::uint64_t> g_next_anonymous{1};

thread_local std::string t_open_error;

const SdfPath& root() { return SdfPath::AbsoluteRootPath(); }

std::string normalize_identifier(const std::string& identifier) {
    if (identifier.rfind("anon:", 0) == 0) return identifier;
    // Format arguments ("path:SDF_FORMAT_ARGS:...") are not part of the identity here.
    std::string path = identifier.substr(0, identifier.find(":SDF_FORMAT_ARGS:"));
    return ArGetResolver().CreateIdentifier(path);
}

std::int64_t mtime_of(const std::string& path) {
    std::string file = ArSplitPackageRelativePathOuter(path).first;
    std::error_code ec;
    auto time = fs::last_write_time(file, ec);
    return ec ? 0 : std::int64_t(time.time_since_epoch().count());
}

// Writes what `produce` hands its sink to `path` through a temporary file in
// the same folder, fsynced before the rename, so a crash leaves the old or
// the new file whole. The text goes to the file as it is made: a large
// layer's text is never held whole. A std::runtime_error from `produce`
// (a layer text cannot hold) removes the temporary file and becomes the
// error; any other exception removes it and passes on.
bool write_atomically(const std::string& path, const std::function<void(const SdfTextSink&)>& produce,
                      std::string& error, const std::function<bool(const std::string&)>& before_rename = {}) {
    fs::path target(path);
    std::string pattern = (target.parent_path() / ("." + target.filename().string() +
                                                   std::string(kLayerSaveTemporaryMarker) + "XXXXXX"))
                              .string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        error = "cannot write \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    struct WriteFailed {
        int error_number;
    };
    try {
        produce([fd](std::string_view bytes) {
            std::size_t done = 0;
            while (done < bytes.size()) {
                ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
                if (n < 0) {
                    if (errno == EINTR) continue;
                    throw WriteFailed{errno};
                }
                done += std::size_t(n);
            }
        });
    } catch (const WriteFailed& e) {
        error = "cannot write \"" + path + "\": " + std::strerror(e.error_number);
        ::close(fd);
        ::unlink(name.data());
        return false;
    } catch (const std::runtime_error& e) {
        error = "cannot write \"" + path + "\": " + e.what();
        ::close(fd);
        ::unlink(name.data());
        return false;
    } catch (...) {
        // Anything else (out of memory while making the text) still leaves
        // no temporary file or open descriptor behind.
        ::close(fd);
        ::unlink(name.data());
        throw;
    }
    if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) {
        error = "cannot write \"" + path + "\": " + std::strerror(errno);
        ::close(fd);
        ::unlink(name.data());
        return false;
    }
    ::close(fd);
    if (before_rename) {
        bool go_on = false;
        try {
            go_on = before_rename(std::string(name.data()));
        } catch (...) {
            ::unlink(name.data());
            throw;
        }
        if (!go_on) {
            error = "cannot write \"" + path + "\": its replacement was called off";
            ::unlink(name.data());
            return false;
        }
    }
    if (std::rename(name.data(), path.c_str()) != 0) {
        error = "cannot write \"" + path + "\": " + std::strerror(errno);
        ::unlink(name.data());
        return false;
    }
    std::string dir = target.parent_path().empty() ? "." : target.parent_path().string();
    int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir_fd >= 0) {
        ::fsync(dir_fd);
        ::close(dir_fd);
    }
    return true;
}

// Reads a text layer straight from its file, mapped and read through a
// window, so the file's bytes never all stay resident while it is parsed.
// False, with `error` empty, when the layer is not a plain text file (a
// crate file or a package member): those are read from their bytes.
bool read_text_file(const SdfFileFormat* format, const std::string& resolved, SdfLayerData& out, std::string& error) {
    auto kind = format->GetKind();
    if ((kind != SdfFileFormat::Kind::Text && kind != SdfFileFormat::Kind::Usd) || ArIsPackageRelativePath(resolved))
        return false;
    auto file = ArMappedFile::Open(resolved, error);
    if (!file) return false;
    if (kind == SdfFileFormat::Kind::Usd && file->bytes().substr(0, 8) == "PXR-USDC") return false;
    SdfReadTextLayer(*file, resolved, out);
    return true;
}

}  // namespace

// ---- registry ---------------------------------------------------------------

const std::string& SdfLayer::OpenError() { return t_open_error; }

SdfLayerRefPtr SdfLayer::make_layer(const std::string& identifier, const std::string& real_path,
                                    const SdfFileFormat* format) {
    SdfLayerRefPtr layer(new SdfLayer);
    layer->identifier_ = identifier;
    layer->real_path_ = real_path;
    layer->anchor_ = real_path;
    layer->format_ = format;
    return layer;
}

SdfLayerRegistryScope::SdfLayerRegistryScope() : outer_(std::move(t_scoped_registry)) {
    t_scoped_registry = std::make_shared<Registry>();
}

SdfLayerRegistryScope::~SdfLayerRegistryScope() { t_scoped_registry = std::move(outer_); }

SdfLayerRefPtr SdfLayer::register_layer(SdfLayerRefPtr layer) {
    layer->registry_ = current_registry();
    layer->registry_->layers[layer->identifier_] = layer;
    return layer;
}

SdfLayer::~SdfLayer() {
    if (!registry_) return;  // never registered
    auto& r = *registry_;
    std::lock_guard lock(r.mutex);
    auto it = r.layers.find(identifier_);
    if (it != r.layers.end() && it->second.expired()) r.layers.erase(it);
}

SdfLayerRefPtr SdfLayer::Find(const std::string& identifier) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.layers.find(normalize_identifier(identifier));
    return it == r.layers.end() ? nullptr : it->second.lock();
}

bool SdfLayer::read_from(const SdfFileFormat* format, const std::string& resolved, SdfLayerData& out,
                         std::string& error) {
    std::string open_error;
    try {
        SdfLayerData data;
        if (!read_text_file(format, resolved, data, open_error)) {
            if (!open_error.empty()) {
                error = open_error;
                return false;
            }
            auto bytes = ArGetResolver().OpenAsset(resolved, &open_error);
            if (!bytes) {
                error = open_error;
                return false;
            }
            format->Read(bytes, resolved, data);
        }
        out = std::move(data);
    } catch (const std::runtime_error& e) {
        error = e.what();
        return false;
    }
    if (!out.HasSpec(SdfPath::AbsoluteRootPath())) out.CreateSpec(SdfPath::AbsoluteRootPath(), SdfSpecType::PseudoRoot);
    return true;
}

SdfLayerRefPtr SdfLayer::FindOrOpen(const std::string& identifier, const FileFormatArguments& args) {
    t_open_error.clear();
    if (identifier.empty()) {
        t_open_error = "cannot open a layer with an empty identifier";
        return nullptr;
    }
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::string id = normalize_identifier(identifier);
    if (auto it = r.layers.find(id); it != r.layers.end())
        if (auto layer = it->second.lock()) return layer;
    if (id.rfind("anon:", 0) == 0) {
        t_open_error = "no anonymous layer \"" + id + "\"";
        return nullptr;
    }
    const SdfFileFormat* format = SdfFileFormat::FindByExtension(id);
    if (!format) {
        t_open_error = "cannot determine the file format of \"" + identifier + "\"";
        return nullptr;
    }
    std::string resolved = ArGetResolver().Resolve(id);
    if (resolved.empty()) {
        t_open_error = "cannot find layer \"" + identifier + "\"";
        return nullptr;
    }
    SdfLayerRefPtr layer = make_layer(id, resolved, format);
    layer->args_ = args;
    if (format->IsPackage()) {
        try {
            std::string error;
            auto bytes = ArGetResolver().OpenAsset(resolved, &error);
            if (!bytes) throw std::runtime_error(error);
            layer->anchor_ = ArJoinPackageRelativePath(resolved, SdfFileFormat::PackageRootMember(bytes, resolved));
        } catch (const std::runtime_error& e) {
            t_open_error = e.what();
            return nullptr;
        }
    }
    if (r.muted.count(id)) {
        // Opened muted: empty until unmuted, when the file is read.
        layer->init_pseudo_root();
        layer->muted_data_.reset();
    } else if (!read_from(format, resolved, layer->data_, t_open_error)) {
        return nullptr;
    }
    layer->file_mtime_ = mtime_of(resolved);
    return register_layer(layer);
}

SdfLayerRefPtr SdfLayer::FindOrOpenRelativeToLayer(const SdfLayerHandle& anchor, const std::string& asset_path) {
    if (!anchor) return FindOrOpen(asset_path);
    return FindOrOpen(anchor->ComputeAbsolutePath(asset_path));
}

SdfLayerRefPtr SdfLayer::OpenOrThrow(const std::string& identifier) {
    auto layer = FindOrOpen(identifier);
    if (!layer) throw std::runtime_error(t_open_error);
    return layer;
}

SdfLayerRefPtr SdfLayer::CreateNew(const std::string& path) {
    t_open_error.clear();
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::string id = normalize_identifier(path);
    const SdfFileFormat* format = SdfFileFormat::FindByExtension(id);
    if (!format || !format->CanWrite()) {
        t_open_error = "cannot create \"" + path + "\": no writable file format for that extension";
        return nullptr;
    }
    if (auto it = r.layers.find(id); it != r.layers.end() && !it->second.expired()) {
        t_open_error = "cannot create \"" + path + "\": a layer with that identifier is already open";
        return nullptr;
    }
    SdfLayerRefPtr layer = make_layer(id, id, format);
    layer->init_pseudo_root();
    // A new layer exists on disk at once, as an empty layer.
    std::string error;
    if (!layer->write_file(id, format, error)) {
        t_open_error = error;
        return nullptr;
    }
    layer->file_mtime_ = mtime_of(id);
    return register_layer(layer);
}

SdfLayerRefPtr SdfLayer::CreateAnonymous(const std::string& tag) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    char number[32];
    std::snprintf(number, sizeof number, "%llx", static_cast<unsigned long long>(g_next_anonymous++));
    SdfLayerRefPtr layer(new SdfLayer);
    layer->identifier_ = std::string("anon:0x") + number + ":" + tag;
    layer->anonymous_ = true;
    const SdfFileFormat* format = SdfFileFormat::FindByExtension(tag);
    layer->format_ = format && format->CanWrite() ? format : SdfFileFormat::FindByExtension("usda");
    layer->init_pseudo_root();
    return register_layer(layer);
}

SdfLayerHandleSet SdfLayer::GetLoadedLayers() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    SdfLayerHandleSet out;
    for (auto& [id, weak] : r.layers)
        if (auto layer = weak.lock()) out.insert(layer);
    return out;
}

namespace {
std::atomic<std::uint64_t> g_global_change_count{0};
std::atomic<std::uint64_t> g_muted_change_count{0};
}  // namespace

std::uint64_t SdfLayer::GetGlobalChangeCount() { return g_global_change_count.load(std::memory_order_acquire); }
std::uint64_t SdfLayer::GetMutedLayersChangeCount() { return g_muted_change_count.load(std::memory_order_acquire); }

void SdfLayer::note_composition_change() {
    ++change_count_;
    ++composition_change_count_;
    // A layer no stage composes from costs the stages nothing.
    if (composed_from_.load(std::memory_order_acquire)) g_global_change_count.fetch_add(1, std::memory_order_acq_rel);
}

void SdfLayer::bump() {
    note_composition_change();
    changes_.clear();
    changes_floor_ = composition_change_count_;
}

namespace {
// Moves the muted set's change counts once a muting change is done, so a
// stage that reads the new counts also finds the new set and content.
void note_muting_change() {
    g_muted_change_count.fetch_add(1, std::memory_order_acq_rel);
    g_global_change_count.fetch_add(1, std::memory_order_acq_rel);
}
}  // namespace

void SdfLayer::AddToMutedLayers(const std::string& identifier) {
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        std::string id = normalize_identifier(identifier);
        if (!r.muted.insert(id).second) return;
        if (auto it = r.layers.find(id); it != r.layers.end())
            if (auto layer = it->second.lock()) {
                // Set the content (and its unsaved edits) aside until unmuted.
                layer->hand_over_all_marked();
                layer->muted_data_ = std::move(layer->data_);
                layer->muted_dirty_ = layer->dirty_;
                layer->data_ = SdfLayerData();
                layer->bump();
                layer->init_pseudo_root();
                layer->dirty_ = false;
            }
    }
    note_muting_change();
}

void SdfLayer::RemoveFromMutedLayers(const std::string& identifier) {
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        std::string id = normalize_identifier(identifier);
        if (!r.muted.erase(id)) return;
        if (auto it = r.layers.find(id); it != r.layers.end())
            if (auto layer = it->second.lock()) {
                SdfLayerEditWatch::note_whole(layer.get());
                layer->hand_over_all_marked();
                if (layer->muted_data_) {
                    layer->data_ = std::move(*layer->muted_data_);
                    layer->bump();
                    layer->dirty_ = layer->muted_dirty_;
                    layer->muted_data_.reset();
                } else if (!layer->anonymous_) {
                    std::string error;
                    if (!read_from(layer->format_, layer->real_path_, layer->data_, error)) layer->last_error_ = error;
                }
                layer->journal_whole_edit();
            }
    }
    note_muting_change();
}

bool SdfLayer::IsMuted(const std::string& identifier) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.muted.count(normalize_identifier(identifier)) != 0;
}

bool SdfLayer::IsMuted() const {
    if (!registry_) return IsMuted(identifier_);
    std::lock_guard lock(registry_->mutex);
    return registry_->muted.count(identifier_) != 0;
}

std::set<std::string> SdfLayer::GetMutedLayers() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.muted;
}

bool SdfLayer::ReloadLayers(const std::set<SdfLayerHandle>& layers, bool force) {
    bool ok = true;
    for (const auto& layer : layers)
        if (layer && !layer->Reload(force)) ok = false;
    return ok;
}

// ---- identity, saving, reloading ------------------------------------------------

std::string SdfLayer::GetDisplayName() const {
    if (anonymous_) return identifier_;
    std::string path = identifier_;
    while (ArIsPackageRelativePath(path)) path = ArSplitPackageRelativePathInner(path).second;
    return fs::path(path).filename().string();
}

std::string SdfLayer::ComputeAbsolutePath(const std::string& asset_path) const {
    if (asset_path.empty() || anonymous_) return asset_path;
    return ArGetResolver().CreateIdentifier(asset_path, anchor_);
}

SdfAssetPath SdfLayer::ResolveAssetPath(const SdfAssetPath& asset) const {
    if (asset.GetAssetPath().empty()) return asset;
    return SdfAssetPath(asset.GetAssetPath(), ArGetResolver().Resolve(ComputeAbsolutePath(asset.GetAssetPath())));
}

void SdfLayer::init_pseudo_root() {
    SdfLayerEditWatch::note_whole(this);
    hand_over_all_marked();
    data_.clear();
    bump();
    data_.CreateSpec(SdfPath::AbsoluteRootPath(), SdfSpecType::PseudoRoot);
    journal_whole_edit();
}

bool SdfLayer::write_file(const std::string& path, const SdfFileFormat* format, std::string& error) const {
    if (!format || !format->CanWrite()) {
        error = "cannot write \"" + path + "\": the format cannot be written";
        return false;
    }
    return write_atomically(path, [&](const SdfTextSink& sink) { format->WriteToSink(data_, sink); }, error);
}

bool SdfLayer::save_checked(bool force, bool& write) const {
    last_error_.clear();
    write = false;
    if (anonymous_) {
        last_error_ = "cannot save anonymous layer \"" + identifier_ + "\"";
        return false;
    }
    if (IsMuted()) {
        last_error_ = "cannot save muted layer \"" + identifier_ + "\"";
        return false;
    }
    if (!dirty_ && !force) return true;
    if (ArIsPackageRelativePath(real_path_) || !format_->CanWrite()) {
        last_error_ = "cannot save \"" + identifier_ + "\": its format cannot be written";
        return false;
    }
    write = true;
    return true;
}

bool SdfLayer::TakeSaveImage(SdfLayerSaveImage& image, bool force) const {
    image = SdfLayerSaveImage();
    bool write = false;
    if (!save_checked(force, write)) return false;
    image.path_ = real_path_;
    image.change_count_ = change_count_;
    image.writes_ = file_writes_;
    if (!write) return true;
    image.format_ = format_;
    image.data_ = data_;
    return true;
}

bool SdfLayerSaveImage::FileWrites::WriteUnlessNewer(std::uint64_t change_count, const std::function<bool()>& write,
                                                     bool& wrote) {
    wrote = false;
    std::lock_guard lock(mutex_);
    // An equal count is the same content: written again, as a forced save asks.
    if (taken_ && change_count < taken_change_count_) return true;
    if (!write()) return false;
    wrote = true;
    taken_ = true;
    taken_change_count_ = change_count;
    return true;
}

bool SdfLayerSaveImage::FileWrites::ReadHolding(const std::function<std::optional<std::uint64_t>()>& reread) {
    std::lock_guard lock(mutex_);
    const std::optional<std::uint64_t> change_count = reread();
    if (!change_count) return false;
    taken_ = true;
    taken_change_count_ = *change_count;
    return true;
}

bool SdfLayerSaveImage::Write(const std::function<bool(const std::string&)>& before_replacing) {
    error_.clear();
    written_ = false;
    if (!format_) return true;
    return writes_->WriteUnlessNewer(
        change_count_,
        [&] {
            return write_atomically(
                path_, [&](const SdfTextSink& sink) { format_->WriteToSink(data_, sink); }, error_, before_replacing);
        },
        written_);
}

void SdfLayer::NoteSaveImageWritten(const SdfLayerSaveImage& image) {
    if (!image.written_ || image.path_ != real_path_ || image.change_count_ != change_count_) return;
    dirty_ = false;
    file_mtime_ = mtime_of(real_path_);
}

bool SdfLayer::Save(bool force) {
    // Written straight from the layer: no image is needed on the caller's thread.
    bool write = false;
    if (!save_checked(force, write)) return false;
    if (!write) return true;
    // The layer itself is always its newest content, so this write is never skipped.
    bool wrote = false;
    if (!file_writes_->WriteUnlessNewer(change_count_, [&] { return write_file(real_path_, format_, last_error_); },
                                        wrote))
        return false;
    dirty_ = false;
    file_mtime_ = mtime_of(real_path_);
    return true;
}

bool SdfLayer::Reload(bool force) {
    last_error_.clear();
    if (anonymous_) {
        if (dirty_ || force) {
            init_pseudo_root();
            dirty_ = false;
        }
        return true;
    }
    if (IsMuted()) return true;
    if (!force && !dirty_ && mtime_of(real_path_) == file_mtime_) return true;
    return file_writes_->ReadHolding([&]() -> std::optional<std::uint64_t> {
        SdfLayerData data;
        if (!read_from(format_, real_path_, data, last_error_)) return std::nullopt;
        replace_data(std::move(data));
        dirty_ = false;
        file_mtime_ = mtime_of(real_path_);
        return change_count_;
    });
}

bool SdfLayer::WrittenSinceRead() const {
    if (anonymous_) return false;
    return mtime_of(real_path_) != file_mtime_.load();
}

bool SdfLayer::Export(const std::string& path) const {
    last_error_.clear();
    const SdfFileFormat* format = SdfFileFormat::FindByExtension(path);
    return write_file(path, format, last_error_);
}

bool SdfLayer::ExportWhileBuilding(const std::string& path, const SdfTextWriteHooks& hooks) {
    last_error_.clear();
    const SdfFileFormat* format = SdfFileFormat::FindByExtension(path);
    if (!format || !format->CanWrite()) {
        last_error_ = "cannot write \"" + path + "\": the format cannot be written";
        return false;
    }
    return write_atomically(path, [&](const SdfTextSink& sink) { SdfWriteTextLayer(data_, sink, hooks); },
                            last_error_);
}

void SdfLayer::journal_edit(const SdfPath& path, bool children_only) {
    if (composed_from_.load(std::memory_order_acquire)) journal_.note(path, children_only);
}

void SdfLayer::journal_whole_edit() {
    if (composed_from_.load(std::memory_order_acquire)) journal_.note_whole();
}

void SdfLayer::DropWrittenSpec(const SdfPath& path) {
    if (path.IsAbsoluteRootPath() || !data_.HasSpec(path)) return;
    SdfLayerEditWatch::note(this, path);
    hand_over_marked(path, nullptr);
    data_.EraseSpec(path);
    journal_edit(path);
    dirty_ = true;
    ++change_count_;
}

bool SdfLayer::ExportToString(std::string* out) const {
    if (!out) return false;
    last_error_.clear();
    try {
        *out = SdfFileFormat::FindByExtension("usda")->WriteToString(data_);
    } catch (const std::runtime_error& e) {
        last_error_ = e.what();
        return false;
    }
    return true;
}

std::string SdfLayer::ExportToString() const {
    std::string out;
    ExportToString(&out);
    return out;
}

bool SdfLayer::ImportFromString(const std::string& text) {
    last_error_.clear();
    SdfLayerData data;
    try {
        SdfReadTextLayer(text, identifier_, data);
    } catch (const std::runtime_error& e) {
        last_error_ = e.what();
        return false;
    }
    SetData(std::move(data));
    return true;
}

bool SdfLayer::Import(const std::string& path) {
    last_error_.clear();
    std::string id = normalize_identifier(path);
    const SdfFileFormat* format = SdfFileFormat::FindByExtension(id);
    std::string resolved = ArGetResolver().Resolve(id);
    if (!format || resolved.empty()) {
        last_error_ = "cannot find layer \"" + path + "\"";
        return false;
    }
    SdfLayerData data;
    if (!read_from(format, resolved, data, last_error_)) return false;
    SetData(std::move(data));
    return true;
}

void SdfLayer::TransferContent(const SdfLayerHandle& source) {
    if (!source || source.get() == this) return;
    SetData(source->data_);
}

void SdfLayer::SetData(SdfLayerData data) {
    replace_data(std::move(data));
    dirty_ = true;
}

void SdfLayer::Clear() {
    init_pseudo_root();
    mark_dirty();
}

bool SdfLayer::IsEmpty() const {
    const SdfSpecData* root = data_.GetSpec(SdfPath::AbsoluteRootPath());
    return data_.size() <= 1 && (!root || root->fields.empty());
}

// ---- fields and specs -------------------------------------------------------------

VtValue SdfLayer::GetField(const SdfPath& path, const TfToken& field) const {
    const VtValue* value = data_.Get(path, field);
    return value ? *value : VtValue();
}

void SdfLayer::SetField(const SdfPath& path, const TfToken& field, const VtValue& value) {
    if (!data_.HasSpec(path)) return;
    const VtValue* existing = data_.Get(path, field);
    if (existing ? *existing == value : value.IsEmpty()) return;
    // An unset specifier already reads as "over": saying so changes nothing
    // composition sees (how new overs are made: the spec, then its specifier).
    const bool says_over_again = !existing && field == SdfFieldKeys().Specifier && path.IsPrimPath() &&
                                 value.IsHolding<SdfSpecifier>() && value.UncheckedGet<SdfSpecifier>() == SdfSpecifier::Over;
    SdfLayerEditWatch::note(this, path);
    hand_over_marked(path, &field);
    data_.Set(path, field, value);
    journal_edit(path);
    if (says_over_again) record_change(SdfCompositionChange::Kind::NewOver, path);
    else mark_field_dirty(path, field);
}

void SdfLayer::EraseField(const SdfPath& path, const TfToken& field) {
    if (!data_.HasField(path, field)) return;
    SdfLayerEditWatch::note(this, path);
    hand_over_marked(path, &field);
    data_.Erase(path, field);
    journal_edit(path);
    mark_field_dirty(path, field);
}

namespace {

// Whether a field edit at `path` can change what composition builds from the
// layer. Anything not known to be a plain value counts as composition: a
// missed value edit only costs a recomposition, a missed composition edit
// would leave a stage stale.
bool affects_composition(const SdfPath& path, const TfToken& field) {
    const auto& keys = SdfFieldKeys();
    const auto& children = SdfChildrenKeys();
    if (path.IsAbsoluteRootPath()) {
        // Stage metadata is read from the layers at each call.
        static const TfToken* const values[] = {&keys.Documentation, &keys.Comment, &keys.CustomLayerData,
                                                &keys.StartTimeCode, &keys.EndTimeCode};
        for (const TfToken* v : values)
            if (field == *v) return false;
        static const TfToken start_frame("startFrame"), end_frame("endFrame");
        return field != start_frame && field != end_frame;
    }
    // Properties and what hangs below them (targets, connections) never
    // take part in composing prims.
    if (!path.IsPrimPath() && !path.IsPrimVariantSelectionPath()) return false;
    static const TfToken* const composing[] = {
        &keys.Specifier,        &keys.TypeName,          &keys.Active,          &keys.Instanceable,
        &keys.Kind,             &keys.ApiSchemas,        &keys.References,      &keys.Payload,
        &keys.InheritPaths,     &keys.Specializes,       &keys.VariantSelection, &keys.VariantSetNames,
        &keys.PrimOrder,        &keys.Clips,             &keys.ClipSets,        &keys.Relocates,
        &keys.LayerRelocates,   &keys.PrefixSubstitutions, &keys.SuffixSubstitutions, &keys.Permission,
        &children.PrimChildren, &children.VariantSetChildren, &children.VariantChildren};
    for (const TfToken* c : composing)
        if (field == *c) return true;
    return false;
}

// The layer metadata whose change a stage takes as a change of its layer
// stack or of the arcs looking the default prim up; the rest of it (relocates,
// time codes per second) changes every arc into the layer, or every prim.
bool recorded_at_root(const TfToken& field) {
    const auto& keys = SdfFieldKeys();
    return field == SdfChildrenKeys().PrimChildren || field == keys.PrimOrder || field == keys.SubLayers ||
           field == keys.SubLayerOffsets || field == keys.DefaultPrim;
}

bool composes(SdfSpecType type) {
    return type == SdfSpecType::Prim || type == SdfSpecType::Variant || type == SdfSpecType::VariantSet ||
           type == SdfSpecType::PseudoRoot;
}

// What composes differently in `after` than in `before`, as the edits
// making it would have recorded: specs that came or went, and composition
// fields that changed. False when a difference is no recorded kind, or
// there are more than a reader keeps (it composes whole either way).
bool composition_differences(const SdfLayerData& before, const SdfLayerData& after,
                             std::vector<SdfCompositionChange>& changes) {
    constexpr std::size_t kMost = 2048;
    using Kind = SdfCompositionChange::Kind;
    for (const auto& [path, spec] : before.specs()) {
        if (!composes(spec.type())) continue;
        const SdfSpecData* now = after.GetSpec(path);
        if (!now || now->type() != spec.type()) {
            if (path.IsAbsoluteRootPath()) return false;
            changes.push_back({Kind::SpecRemoved, path, TfToken()});
            continue;
        }
        std::vector<TfToken> fields = before.ListFields(path);
        for (TfToken& field : after.ListFields(path)) fields.push_back(std::move(field));
        std::sort(fields.begin(), fields.end());
        fields.erase(std::unique(fields.begin(), fields.end()), fields.end());
        for (const TfToken& field : fields) {
            if (!affects_composition(path, field)) continue;
            const VtValue* was = spec.find(field);
            const VtValue* is = now->find(field);
            if (was && is ? *was == *is : was == is) continue;
            if (path.IsAbsoluteRootPath() && !recorded_at_root(field)) return false;
            changes.push_back({Kind::Field, path, field});
        }
        if (changes.size() > kMost) return false;
    }
    for (const auto& [path, spec] : after.specs()) {
        if (!composes(spec.type())) continue;
        const SdfSpecData* was = before.GetSpec(path);
        if (was && was->type() == spec.type()) continue;
        // What the new content says at a new path, and the fields set there,
        // as creating it records them (a field some stage cannot take in,
        // value clips say, must show): a new prim comes as an empty over,
        // which saying "over" again leaves as it is.
        const bool prim = path.IsPrimPath();
        changes.push_back({prim ? Kind::NewOver : Kind::SpecAdded, path, TfToken()});
        for (const TfToken& field : after.ListFields(path)) {
            if (!affects_composition(path, field)) continue;
            if (prim && field == SdfFieldKeys().Specifier) {
                const VtValue* specifier = spec.find(field);
                if (specifier && specifier->IsHolding<SdfSpecifier>() &&
                    specifier->UncheckedGet<SdfSpecifier>() == SdfSpecifier::Over) {
                    continue;
                }
            }
            changes.push_back({Kind::Field, path, field});
        }
        if (changes.size() > kMost) return false;
    }
    return true;
}

}  // namespace

void SdfLayer::replace_data(SdfLayerData data) {
    SdfLayerEditWatch::note_whole(this);
    hand_over_all_marked();
    std::vector<SdfCompositionChange> changes;
    // A layer no stage composes from has no reader to tell.
    const bool composed = composed_from_.load(std::memory_order_acquire);
    const bool recorded = composed && composition_differences(data_, data, changes);
    // A reader of the old content reads again where the new one differs;
    // past a few thousand places, or without a root to compare, it reads the
    // layer whole.
    constexpr std::size_t kMostEdited = 4096;
    std::optional<std::vector<SdfEditedPath>> edited;
    if (composed && data.HasSpec(SdfPath::AbsoluteRootPath())) {
        edited = SdfEditedPathsBetween(data_, data, kMostEdited);
    }
    data_ = std::move(data);
    if (!data_.HasSpec(SdfPath::AbsoluteRootPath())) data_.CreateSpec(SdfPath::AbsoluteRootPath(), SdfSpecType::PseudoRoot);
    if (edited) {
        for (const SdfEditedPath& edit : *edited) journal_edit(edit.path, edit.children_only);
    } else {
        journal_whole_edit();
    }
    if (!recorded) {
        bump();
        return;
    }
    // Values are read from the layers at each query: a new value is a
    // change, but none a stage composes.
    ++change_count_;
    for (const SdfCompositionChange& change : changes) record_change(change.kind, change.path, change.field);
}

void SdfLayer::record_change(SdfCompositionChange::Kind kind, const SdfPath& path, const TfToken& field,
                             bool appended) {
    dirty_ = true;
    note_composition_change();
    // Bounded: a reader that fell this far behind recomposes anyway.
    constexpr std::size_t kKept = 4096;
    if (changes_.size() >= kKept) {
        changes_floor_ = changes_[kKept / 2 - 1].count;
        changes_.erase(changes_.begin(), changes_.begin() + kKept / 2);
    }
    changes_.push_back({composition_change_count_, {kind, path, field, appended}});
}

namespace {
template <class Entry>
auto changes_after(const std::vector<Entry>& changes, std::uint64_t since) {
    return std::upper_bound(changes.begin(), changes.end(), since,
                            [](std::uint64_t count, const Entry& entry) { return count < entry.count; });
}
}  // namespace

bool SdfLayer::GetNewOverSpecsSince(std::uint64_t since, std::vector<std::pair<SdfPath, TfToken>>* changes) const {
    if (since < changes_floor_) return false;
    const auto& keys = SdfFieldKeys();
    auto from = changes_after(changes_, since);
    for (auto it = from; it != changes_.end(); ++it) {
        const SdfCompositionChange& c = it->change;
        bool over = c.kind == SdfCompositionChange::Kind::NewOver;
        bool restated = c.kind == SdfCompositionChange::Kind::Field && c.path.IsPrimPath() &&
                        (c.field == keys.TypeName || c.field == keys.Active);
        if (!over && !restated) return false;
    }
    for (auto it = from; it != changes_.end(); ++it) changes->emplace_back(it->change.path, it->change.field);
    return true;
}

bool SdfLayer::GetCompositionChangesSince(std::uint64_t since, std::vector<SdfCompositionChange>* changes) const {
    if (since < changes_floor_) return false;
    for (auto it = changes_after(changes_, since); it != changes_.end(); ++it) changes->push_back(it->change);
    return true;
}

void SdfLayer::mark_field_dirty(const SdfPath& path, const TfToken& field) {
    if (affects_composition(path, field)) {
        // Other layer metadata (relocates, time codes per second) is not
        // recorded: it changes every arc into the layer, or every prim.
        // A stage takes a new list of sublayers or of their offsets as a
        // change of its stack, and a new default prim as a change of the
        // arcs that look it up.
        if (path.IsAbsoluteRootPath() && !recorded_at_root(field)) mark_dirty();
        else record_change(SdfCompositionChange::Kind::Field, path, field);
        return;
    }
    // Values are read from the layers at each query: a stage keeps nothing
    // of them, so a value edit is no change it needs to look at.
    dirty_ = true;
    ++change_count_;
}

void SdfLayer::mark_spec_dirty(const SdfPath& path, SdfSpecType type, bool created) {
    // A property spec coming or going changes the prim's property list, which
    // is composed at each read; prims, variant sets and variants compose.
    if (type == SdfSpecType::Attribute || type == SdfSpecType::Relationship)
        mark_field_dirty(path, SdfChildrenKeys().PropertyChildren);
    else
        record_change(created ? SdfCompositionChange::Kind::SpecAdded : SdfCompositionChange::Kind::SpecRemoved, path);
}

void SdfLayer::mark_prim_spec_created(const SdfPath& path, bool appended) {
    // A fresh prim spec has no fields: it is an over with no opinions until
    // something is set on it.
    if (path.IsPrimPath()) record_change(SdfCompositionChange::Kind::NewOver, path, TfToken(), appended);
    else mark_spec_dirty(path, SdfSpecType::Prim, true);
}

namespace {

// Which children list of its parent a spec at `path` appears in, and under which name.
std::pair<SdfPath, std::pair<TfToken, TfToken>> children_entry(const SdfPath& path, SdfSpecType type) {
    const auto& keys = SdfChildrenKeys();
    switch (type) {
        case SdfSpecType::Prim:
            return {path.GetParentPath(), {keys.PrimChildren, path.GetNameToken()}};
        case SdfSpecType::Attribute:
        case SdfSpecType::Relationship:
            return {path.GetParentPath(), {keys.PropertyChildren, path.GetNameToken()}};
        case SdfSpecType::VariantSet:
            return {path.GetParentPath(), {keys.VariantSetChildren, TfToken(path.GetVariantSelection().first)}};
        case SdfSpecType::Variant: {
            // "/A{set=v}" lives under the variant set spec "/A{set=}".
            auto [set, variant] = path.GetVariantSelection();
            SdfPath owner = path.GetParentPath().AppendVariantSelection(set, "");
            return {owner, {keys.VariantChildren, TfToken(variant)}};
        }
        default:
            return {SdfPath(), {TfToken(), TfToken()}};
    }
}

}  // namespace

bool SdfLayer::CreateSpec(const SdfPath& path, SdfSpecType type) {
    if (path.IsEmpty() || data_.HasSpec(path)) return false;
    auto [parent, entry] = children_entry(path, type);
    if (parent.IsEmpty() || !data_.HasSpec(parent)) return false;
    SdfLayerEditWatch::note(this, path);
    SdfLayerEditWatch::note(this, parent);
    data_.CreateSpec(path, type);
    // The children list grows in place: copying it per child made building
    // a prim with many children cost the square of their number.
    VtValue* slot = data_.GetMutable(parent, entry.first);
    bool appended = true;
    if (slot && slot->IsHolding<TfTokenVector>()) {
        // Naming the child last keeps every mark's names in place.
        TfTokenVector children = slot->UncheckedRemove<TfTokenVector>();
        appended = std::find(children.begin(), children.end(), entry.second) == children.end();
        if (appended) children.push_back(entry.second);
        *slot = VtValue(std::move(children));
    } else {
        if (slot) hand_over_marked(parent, &entry.first);
        data_.Set(parent, entry.first, TfTokenVector{entry.second});
    }
    journal_edit(path);
    journal_edit(parent, true);
    if (type == SdfSpecType::Prim) mark_prim_spec_created(path, appended);
    else mark_spec_dirty(path, type, true);
    return true;
}

bool SdfLayer::DeleteSpec(const SdfPath& path) {
    if (!data_.HasSpec(path) || path.IsAbsoluteRootPath()) return false;
    if (data_.GetSpecType(path) == SdfSpecType::VariantSet) {
        // Variants sit beside their set in path terms ("/A{set=v}" next to "/A{set=}").
        std::string set = path.GetVariantSelection().first;
        for (const auto& variant : data_.GetAs<TfTokenVector>(path, SdfChildrenKeys().VariantChildren))
            DeleteSpec(path.GetParentPath().AppendVariantSelection(set, variant.GetString()));
    }
    const SdfSpecType type = data_.GetSpecType(path);
    auto [parent, entry] = children_entry(path, type);
    SdfLayerEditWatch::note(this, path);
    hand_over_marked(path, nullptr, true);
    const bool relists_parent = !parent.IsEmpty() && data_.HasSpec(parent);
    if (relists_parent) {
        SdfLayerEditWatch::note(this, parent);
        hand_over_marked(parent, &entry.first);
        auto children = data_.GetAs<TfTokenVector>(parent, entry.first);
        children.erase(std::remove(children.begin(), children.end(), entry.second), children.end());
        if (children.empty()) data_.Erase(parent, entry.first);
        else data_.Set(parent, entry.first, children);
    }
    // Found through the children lists: removing a prim costs its subtree,
    // not a walk of the whole layer.
    for (const auto& p : data_.SpecsAtOrBelow(path)) data_.EraseSpec(p);
    journal_edit(path);
    if (relists_parent) journal_edit(parent, true);
    mark_spec_dirty(path, type, false);
    return true;
}

std::set<double> SdfLayer::ListTimeSamplesForPath(const SdfPath& path) const {
    std::set<double> out;
    if (const VtValue* samples = data_.Get(path, SdfFieldKeys().TimeSamples))
        if (samples->IsHolding<SdfTimeSampleMap>())
            for (const auto& [time, value] : samples->UncheckedGet<SdfTimeSampleMap>()) out.insert(time);
    return out;
}

bool SdfLayer::QueryTimeSample(const SdfPath& path, double time, VtValue* value) const {
    const VtValue* samples = data_.Get(path, SdfFieldKeys().TimeSamples);
    if (!samples || !samples->IsHolding<SdfTimeSampleMap>()) return false;
    const auto& map = samples->UncheckedGet<SdfTimeSampleMap>();
    auto it = map.find(time);
    if (it == map.end()) return false;
    if (value) *value = it->second;
    return true;
}

SdfPrimSpec SdfLayer::GetPseudoRoot() { return SdfPrimSpec(shared_from_this(), SdfPath::AbsoluteRootPath()); }

std::vector<SdfPrimSpec> SdfLayer::GetRootPrims() { return GetPseudoRoot().GetNameChildren(); }

SdfPrimSpec SdfLayer::GetPrimAtPath(const SdfPath& path) {
    auto type = data_.GetSpecType(path);
    if (type != SdfSpecType::Prim && type != SdfSpecType::PseudoRoot && type != SdfSpecType::Variant) return {};
    return SdfPrimSpec(shared_from_this(), path);
}

SdfPropertySpec SdfLayer::GetPropertyAtPath(const SdfPath& path) {
    auto type = data_.GetSpecType(path);
    if (type != SdfSpecType::Attribute && type != SdfSpecType::Relationship) return {};
    return SdfPropertySpec(shared_from_this(), path);
}

SdfAttributeSpec SdfLayer::GetAttributeAtPath(const SdfPath& path) {
    if (data_.GetSpecType(path) != SdfSpecType::Attribute) return {};
    return SdfAttributeSpec(shared_from_this(), path);
}

SdfRelationshipSpec SdfLayer::GetRelationshipAtPath(const SdfPath& path) {
    if (data_.GetSpecType(path) != SdfSpecType::Relationship) return {};
    return SdfRelationshipSpec(shared_from_this(), path);
}

SdfSpec SdfLayer::GetObjectAtPath(const SdfPath& path) {
    if (!data_.HasSpec(path)) return {};
    return SdfSpec(shared_from_this(), path);
}

bool SdfLayer::RemoveRootPrim(const SdfPrimSpec& prim) {
    if (!prim || prim.GetLayer().get() != this || !prim.GetPath().IsRootPrimPath()) return false;
    return DeleteSpec(prim.GetPath());
}

// ---- layer metadata ------------------------------------------------------------------

// Offsets are stored only while some sublayer has a non-identity one.
void SdfLayer::set_sublayers(const std::vector<std::string>& paths, std::vector<SdfLayerOffset> offsets) {
    offsets.resize(paths.size());
    SetField(root(), SdfFieldKeys().SubLayers, paths.empty() ? VtValue() : VtValue(SdfStringVector(paths)));
    bool all_identity = std::all_of(offsets.begin(), offsets.end(), [](const auto& o) { return o.IsIdentity(); });
    SetField(root(), SdfFieldKeys().SubLayerOffsets, all_identity ? VtValue() : VtValue(offsets));
}

std::vector<std::string> SdfLayer::GetSubLayerPaths() const {
    return data_.GetAs<SdfStringVector>(root(), SdfFieldKeys().SubLayers);
}

void SdfLayer::SetSubLayerPaths(const std::vector<std::string>& paths) { set_sublayers(paths, GetSubLayerOffsets()); }

void SdfLayer::InsertSubLayerPath(const std::string& path, int index) {
    auto paths = GetSubLayerPaths();
    auto offsets = GetSubLayerOffsets();
    std::size_t at = index < 0 || std::size_t(index) > paths.size() ? paths.size() : std::size_t(index);
    paths.insert(paths.begin() + std::ptrdiff_t(at), path);
    offsets.insert(offsets.begin() + std::ptrdiff_t(at), SdfLayerOffset());
    set_sublayers(paths, offsets);
}

void SdfLayer::RemoveSubLayerPath(int index) {
    auto paths = GetSubLayerPaths();
    auto offsets = GetSubLayerOffsets();
    if (index < 0 || std::size_t(index) >= paths.size()) return;
    paths.erase(paths.begin() + index);
    offsets.erase(offsets.begin() + index);
    set_sublayers(paths, offsets);
}

std::vector<SdfLayerOffset> SdfLayer::GetSubLayerOffsets() const {
    auto offsets = data_.GetAs<SdfLayerOffsetVector>(root(), SdfFieldKeys().SubLayerOffsets);
    offsets.resize(GetSubLayerPaths().size());
    return offsets;
}

SdfLayerOffset SdfLayer::GetSubLayerOffset(int index) const {
    auto offsets = GetSubLayerOffsets();
    return index >= 0 && std::size_t(index) < offsets.size() ? offsets[std::size_t(index)] : SdfLayerOffset();
}

void SdfLayer::SetSubLayerOffset(const SdfLayerOffset& offset, int index) {
    auto offsets = GetSubLayerOffsets();
    if (index < 0 || std::size_t(index) >= offsets.size()) return;
    offsets[std::size_t(index)] = offset;
    set_sublayers(GetSubLayerPaths(), offsets);
}

TfToken SdfLayer::GetDefaultPrim() const { return data_.GetAs<TfToken>(root(), SdfFieldKeys().DefaultPrim); }
void SdfLayer::SetDefaultPrim(const TfToken& name) { SetField(root(), SdfFieldKeys().DefaultPrim, name); }
bool SdfLayer::HasDefaultPrim() const { return data_.HasField(root(), SdfFieldKeys().DefaultPrim); }
void SdfLayer::ClearDefaultPrim() { EraseField(root(), SdfFieldKeys().DefaultPrim); }
VtDictionary SdfLayer::GetCustomLayerData() const { return data_.GetAs<VtDictionary>(root(), SdfFieldKeys().CustomLayerData); }
void SdfLayer::SetCustomLayerData(const VtDictionary& data) {
    SetField(root(), SdfFieldKeys().CustomLayerData, data.empty() ? VtValue() : VtValue(data));
}
std::string SdfLayer::GetDocumentation() const { return data_.GetAs<std::string>(root(), SdfFieldKeys().Documentation); }
void SdfLayer::SetDocumentation(const std::string& text) { SetField(root(), SdfFieldKeys().Documentation, text); }
std::string SdfLayer::GetComment() const { return data_.GetAs<std::string>(root(), SdfFieldKeys().Comment); }
void SdfLayer::SetComment(const std::string& text) { SetField(root(), SdfFieldKeys().Comment, text); }

namespace {
double double_field(const SdfLayerData& data, const TfToken& field, double fallback) {
    const VtValue* value = data.Get(SdfPath::AbsoluteRootPath(), field);
    if (!value) return fallback;
    if (value->IsHolding<double>()) return value->UncheckedGet<double>();
    if (value->IsHolding<float>()) return value->UncheckedGet<float>();
    if (value->IsHolding<int>()) return value->UncheckedGet<int>();
    if (value->IsHolding<std::int64_t>()) return double(value->UncheckedGet<std::int64_t>());
    return fallback;
}
}  // namespace

double SdfLayer::GetTimeCodesPerSecond() const {
    return double_field(data_, SdfFieldKeys().TimeCodesPerSecond,
                        double_field(data_, SdfFieldKeys().FramesPerSecond, 24.0));
}
void SdfLayer::SetTimeCodesPerSecond(double value) { SetField(root(), SdfFieldKeys().TimeCodesPerSecond, value); }
bool SdfLayer::HasTimeCodesPerSecond() const { return data_.HasField(root(), SdfFieldKeys().TimeCodesPerSecond); }
double SdfLayer::GetFramesPerSecond() const { return double_field(data_, SdfFieldKeys().FramesPerSecond, 24.0); }
bool SdfLayer::HasFramesPerSecond() const { return data_.HasField(root(), SdfFieldKeys().FramesPerSecond); }
double SdfLayer::GetStartTimeCode() const { return double_field(data_, SdfFieldKeys().StartTimeCode, 0.0); }
double SdfLayer::GetEndTimeCode() const { return double_field(data_, SdfFieldKeys().EndTimeCode, 0.0); }
bool SdfLayer::HasStartTimeCode() const { return data_.HasField(root(), SdfFieldKeys().StartTimeCode); }
bool SdfLayer::HasEndTimeCode() const { return data_.HasField(root(), SdfFieldKeys().EndTimeCode); }
void SdfLayer::SetStartTimeCode(double value) { SetField(root(), SdfFieldKeys().StartTimeCode, value); }
void SdfLayer::SetEndTimeCode(double value) { SetField(root(), SdfFieldKeys().EndTimeCode, value); }
SdfRelocates SdfLayer::GetRelocates() const { return data_.GetAs<SdfRelocates>(root(), SdfFieldKeys().LayerRelocates); }
void SdfLayer::SetRelocates(const SdfRelocates& relocates) {
    SetField(root(), SdfFieldKeys().LayerRelocates, relocates.empty() ? VtValue() : VtValue(relocates));
}
bool SdfLayer::HasRelocates() const { return data_.HasField(root(), SdfFieldKeys().LayerRelocates); }

std::set<std::string> SdfLayer::GetExternalReferences() const {
    std::set<std::string> out;
    for (const auto& path : GetSubLayerPaths())
        if (!path.empty()) out.insert(path);
    auto add_all = [&](const auto& op) {
        for (auto type : {SdfListOpType::Explicit, SdfListOpType::Added, SdfListOpType::Prepended,
                          SdfListOpType::Appended, SdfListOpType::Deleted, SdfListOpType::Ordered})
            for (const auto& item : op.GetItems(type))
                if (!item.assetPath.empty()) out.insert(item.assetPath);
    };
    for (const auto& [path, spec] : data_.specs()) {
        if (spec.type() != SdfSpecType::Prim && spec.type() != SdfSpecType::Variant) continue;
        if (const VtValue* refs = spec.find(SdfFieldKeys().References))
            if (refs->IsHolding<SdfReferenceListOp>()) add_all(refs->UncheckedGet<SdfReferenceListOp>());
        if (const VtValue* payloads = spec.find(SdfFieldKeys().Payload)) {
            if (payloads->IsHolding<SdfPayloadListOp>()) add_all(payloads->UncheckedGet<SdfPayloadListOp>());
            else if (payloads->IsHolding<SdfPayload>() && !payloads->UncheckedGet<SdfPayload>().assetPath.empty())
                out.insert(payloads->UncheckedGet<SdfPayload>().assetPath);
        }
    }
    return out;
}

}  // namespace tovel::usd
