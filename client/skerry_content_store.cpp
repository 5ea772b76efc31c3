/*
 * Stores content through the skerry library and keeps a plain file copy of each put, which reads
 * try first. The constructor works out paths and ids, creates the repository when needed and opens
 * one storage handle, which put, the fallback in get and the destructor share. Each library call
 * reports through skerry_callback into a SkerryCallState on the caller's stack. put lets the
 * library store the bytes first, builds the key from the hash it reports, and writes the mirror
 * file last.
 */
#include "client/skerry_content_store.hpp"

#include "client/content_key.hpp"
#include "project/project_repository.hpp"
#include "client/skerry_keys.hpp"
#include "libs/base/file_bytes.hpp"
#include "libs/base/sha256.hpp"
#include "libs/skerry/skerry.h"
#include "project/project.hpp"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace tovel {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRepositoryDescription = "Vorn content-addressed project repository";

// What one library call reported; lives on the caller's stack for that call.
struct SkerryCallState {
    // Starts as a failure, so a call that never reports a status is not taken for a success.
    // put_status and get_status start non-zero for the same reason.
    std::int32_t status = -1;
    std::string message;
    std::uint64_t handle = 0;
    std::array<std::uint8_t, 32> content_hash{};
    SkerryId context_id{};
    std::int32_t put_status = 3;
    std::int32_t get_status = 3;
    std::vector<std::byte> bytes;

    // The state's address as an integer, which skerry_callback casts back; a copy of the state
    // would not receive the events.
    [[nodiscard]] std::uint64_t user_data() { return reinterpret_cast<std::uint64_t>(this); }
};

void skerry_callback(const skerry_event_t* event, std::uint64_t user_data) {
    if (event == nullptr || user_data == 0) return;
    auto& state = *reinterpret_cast<SkerryCallState*>(user_data);
    switch (event->kind) {
        case SKERRY_EVENT_MESSAGE:
            // The last message wins: an empty one clears what came before, and require_success
            // then falls back to the call's name.
            if (event->message.text.ptr == nullptr || event->message.text.len == 0) {
                state.message.clear();
            } else {
                state.message.assign(event->message.text.ptr, event->message.text.len);
            }
            break;
        case SKERRY_EVENT_STATUS: state.status = event->status.status; break;
        case SKERRY_EVENT_STORE_HANDLE: state.handle = event->store_handle.handle; break;
        case SKERRY_EVENT_PUT_RESULT:
            std::memcpy(state.content_hash.data(), event->put_result.content_hash.bytes, 32);
            std::memcpy(state.context_id.data(), event->put_result.context_id.bytes, 16);
            state.put_status = event->put_result.status;
            break;
        // The announced size replaces earlier bytes with a zero-filled buffer, so chunks that fit
        // in it cause no further growth.
        case SKERRY_EVENT_GET_SIZE: state.bytes.assign(static_cast<std::size_t>(event->get.value), std::byte{0}); break;
        case SKERRY_EVENT_GET_CHUNK: {
            // For a chunk, value is the offset: offset 4 with length 3 needs 7 bytes, so a shorter
            // buffer grows to 7 and a longer one keeps its size.
            const std::uint64_t offset = event->get.value;
            const std::uint64_t length = event->get.length;
            if (offset + length < offset) break;  // a wrapped range is no chunk
            if (state.bytes.size() < offset + length) state.bytes.resize(static_cast<std::size_t>(offset + length));
            if (length > 0 && event->get.data != nullptr) {
                std::memcpy(state.bytes.data() + offset, event->get.data, static_cast<std::size_t>(length));
            }
            break;
        }
        case SKERRY_EVENT_GET_STATUS: state.get_status = static_cast<std::int32_t>(event->get.value); break;
        default: break;
    }
}

void require_success(const char* call, std::int32_t result, const SkerryCallState& state) {
    // One non-zero code is enough to throw: result 0 with an untouched status of -1 gives -1.
    if ((result | state.status) == 0) return;
    throw std::runtime_error(state.message.empty() ? std::string(call) + " failed" : state.message);
}

// Borrows the text without copying it, so the string must outlive the library call that reads the
// view.
skerry_string_t view_of(const std::string& text) { return {text.empty() ? nullptr : text.data(), text.size()}; }

}  // namespace

bool skerry_blocking_get_fallback_enabled(const char* value) {
    if (value == nullptr || *value == '\0') return false;
    const std::string_view text(value);
    // The comparison is exact: "0" turns the fallback off, while "False" or "no" leaves it on.
    return text != "0" && text != "false" && text != "FALSE";
}

struct SkerryContentStore::Impl {
    fs::path repository_path;
    fs::path mirror_root;
    // Kept as a member because globals() and open_storage() hand out views into it.
    std::string repository_path_text;
    std::string remote_url;
    std::string repository_url;
    std::string base_url;
    SkerryId partition_id{};
    // The context id for puts without context text, computed once in the constructor.
    SkerryId content_id{};
    // Zero means no open storage; open_storage refuses a zero handle.
    std::uint64_t store_handle = 0;

    [[nodiscard]] skerry_globals_t globals() const {
        skerry_globals_t g{};
        g.repository_path = view_of(repository_path_text);
        g.offline = remote_url.empty() ? 1 : 0;
        g.storage_caller = 1;
        g.timeout_seconds = 60;
        g.events_enabled = 1;
        return g;
    }

    void create_repository_if_needed() {
        std::error_code ec;
        // symlink_status does not follow links, so a dangling .skerry link still counts as
        // present. A path that cannot be examined counts as absent, and the create call decides.
        if (fs::exists(fs::symlink_status(repository_path / ".skerry", ec))) return;
        std::string name = repository_url;
        // Without a URL, /data/repo is named "repo"; a path with no last part, such as "/", ends
        // up as "VornProject".
        if (name.empty()) name = repository_path.filename().string();
        if (name.empty()) name = "VornProject";
        const std::string description(kRepositoryDescription);
        skerry_repository_create_request_t request{};
        request.name = view_of(name);
        request.description = view_of(description);
        SkerryCallState state;
        const auto g = globals();
        const auto result = skerry_repository_create(&g, &request, state.user_data(), skerry_callback);
        // Another process may have created it between the test and the call.
        if (result == SKERRY_ERROR_ALREADY_EXISTS && fs::is_directory(repository_path / ".skerry", ec)) return;
        require_success("skerry_repository_create", result, state);
    }

    void open_storage() {
        skerry_storage_open_request_t request{};
        request.repository_path = view_of(repository_path_text);
        if (!remote_url.empty()) {
            request.remote_url = view_of(remote_url);
            request.use_remote = 1;
        }
        SkerryCallState state;
        const auto g = globals();
        const auto result = skerry_storage_open(&g, &request, state.user_data(), skerry_callback);
        require_success("skerry_storage_open", result, state);
        // The handle arrives in an event of its own, so a successful status does not prove that
        // one was received.
        if (state.handle == 0) throw std::runtime_error("skerry_storage_open did not return a store handle");
        store_handle = state.handle;
    }
};

SkerryContentStore::SkerryContentStore(const fs::path& repository, const fs::path& project, std::string remote_url,
                                       std::string base_url)
    : impl_(std::make_unique<Impl>()) {
    auto& impl = *impl_;
    impl.repository_path = absolute_normalized(repository);
    impl.repository_path_text = impl.repository_path.string();
    const fs::path root = absolute_normalized(project);
    impl.mirror_root = skerry_mirror_root(root);
    impl.remote_url = std::move(remote_url);
    impl.base_url = std::move(base_url);
    // The partition follows the text of the normalized root, so a project moved to another folder
    // gets different keys for later puts.
    impl.partition_id = skerry_partition_id(root);
    impl.content_id = skerry_context_id({});

    std::error_code ec;
    fs::create_directories(impl.repository_path, ec);
    if (ec) throw std::runtime_error("could not create Skerry repository path: " + ec.message());
    // Must come before the create call, which uses this URL as the repository name. Without a
    // manifest file it stays empty.
    if (fs::is_regular_file(project_manifest_path(root), ec)) impl.repository_url = project_skerry_repository_url(root);
    impl.create_repository_if_needed();
    // Opening comes last: the destructor does not run when a constructor throws, and at the
    // earlier steps there is no handle yet to close.
    impl.open_storage();
}

SkerryContentStore::~SkerryContentStore() {
    if (impl_->store_handle == 0) return;
    const auto g = impl_->globals();
    const skerry_storage_handle_request_t request{impl_->store_handle};
    // The flush needs the handle still open, so it precedes the close. Both results are dropped
    // because a destructor must not throw.
    SkerryCallState flushed;
    (void)skerry_storage_flush(&g, &request, flushed.user_data(), skerry_callback);
    SkerryCallState closed;
    (void)skerry_storage_close(&g, &request, closed.user_data(), skerry_callback);
}

StoredContent SkerryContentStore::put(std::span<const std::byte> bytes) { return put(bytes, {}); }

StoredContent SkerryContentStore::put(std::span<const std::byte> bytes, std::string_view context) {
    auto& impl = *impl_;
    const SkerryId context_id = context.empty() ? impl.content_id : skerry_context_id(context);
    skerry_storage_put_item_t item{};
    item.version = 1;
    std::memcpy(item.partition.bytes, impl.partition_id.data(), 16);
    std::memcpy(item.context.bytes, context_id.data(), 16);
    item.data = bytes.empty() ? nullptr : bytes.data();
    item.size = bytes.size();
    item.publish = impl.remote_url.empty() ? 0 : 1;
    item.keep_local = 1;
    const skerry_storage_put_request_t request{impl.store_handle, &item, 1};
    const auto g = impl.globals();
    SkerryCallState state;
    const auto result = skerry_storage_put(&g, &request, state.user_data(), skerry_callback);
    require_success("skerry_storage_put", result, state);
    // The item has a status besides that of the call. Its initial 3 also turns a missing put
    // result into an error.
    if (state.put_status != 0) throw std::runtime_error("skerry_storage_put item failed");
    // A failed flush throws before the mirror is written, so the caller gets no key and new
    // content stays absent from the mirror.
    if (!impl.remote_url.empty()) {
        const skerry_storage_handle_request_t flush{impl.store_handle};
        SkerryCallState flushed;
        const auto flush_result = skerry_storage_flush(&g, &flush, flushed.user_data(), skerry_callback);
        require_success("skerry_storage_flush", flush_result, flushed);
    }
    StoredContent stored;
    // Digest and context are those the library reported; get later compares the SHA-256 of fetched
    // bytes with this digest.
    stored.key = skerry_content_key(bytes_to_hex(impl.partition_id), bytes_to_hex(state.content_hash),
                                    bytes_to_hex(state.context_id));
    stored.path = skerry_mirror_path_for_key(stored.key);
    // size, get_range and contains look only at the mirror, so the file has to be there before the
    // key is handed out.
    write_binary_file_atomically(stored.path, bytes);
    stored.url = url_for(stored.key);
    stored.size = bytes.size();
    return stored;
}

fs::path SkerryContentStore::skerry_mirror_path_for_key(const std::string& key) const {
    // The lookup uses the lower-cased key, so "AB" and "ab" digits lead to the same file. The
    // prefix is tested on the key as given, so an upper-case prefix yields an empty path.
    const auto relative = skerry_mirror_relative_path_for_key(ascii_lower(key));
    if (!relative || !key.starts_with(kSkerryKeyPrefix)) return {};
    return impl_->mirror_root / *relative;
}

std::optional<std::vector<std::byte>> SkerryContentStore::get(const std::string& key) const {
    const auto parsed = parse_content_key(key);
    if (!parsed || parsed->form != ParsedContentKey::Form::skerry) return std::nullopt;
    if (auto mirrored = read_binary_file(skerry_mirror_path_for_key(key))) return mirrored;
    // Read on each mirror miss, so a changed variable takes effect without reopening the store.
    if (!skerry_blocking_get_fallback_enabled(std::getenv("TOVEL_SKERRY_BLOCKING_GET_FALLBACK"))) return std::nullopt;

    skerry_storage_get_item_t item{};
    item.version = 1;
    // The size of each output fixes the digits required: 32 for partition and context, 64 for the
    // digest.
    if (!hex_to_bytes(parsed->partition, item.partition.bytes) ||
        !hex_to_bytes(parsed->digest, item.content_hash.bytes) || !hex_to_bytes(parsed->context, item.context.bytes)) {
        return std::nullopt;
    }
    item.local_only = 0;
    item.verify = 1;
    const skerry_storage_get_request_t request{impl_->store_handle, &item, 1};
    const auto g = impl_->globals();
    SkerryCallState state;
    const auto result = skerry_storage_get(&g, &request, state.user_data(), skerry_callback);
    // Unlike put, a library failure here becomes an empty answer instead of an exception.
    if (result != 0 || state.status != 0 || state.get_status != 0) return std::nullopt;
    // The bytes came from outside this process: only bytes that match the key
    // are an answer.
    if (sha256_hex(state.bytes) != ascii_lower(parsed->digest)) return std::nullopt;
    // bytes is a member of state, so without std::move the return would copy it. The mirror is not
    // filled, so the next get of this key misses there again.
    return std::move(state.bytes);
}

std::optional<std::uint64_t> SkerryContentStore::size(const std::string& key) const {
    // Content that get could fetch only through the library has no size here.
    return file_size_of(skerry_mirror_path_for_key(key));
}

std::optional<std::vector<std::byte>> SkerryContentStore::get_range(const std::string& key, std::uint64_t offset,
                                                                    std::uint64_t length) const {
    return read_binary_file_range(skerry_mirror_path_for_key(key), offset, length);
}

bool SkerryContentStore::contains(const std::string& key) const {
    const auto path = skerry_mirror_path_for_key(key);
    std::error_code ec;
    // With the error_code overload, a path that cannot be examined counts as absent instead of
    // throwing.
    return !path.empty() && fs::is_regular_file(path, ec);
}

// Does not check that the content is stored.
std::string SkerryContentStore::url_for(const std::string& key) const { return skerry_url_for(impl_->base_url, key); }

}  // namespace tovel
