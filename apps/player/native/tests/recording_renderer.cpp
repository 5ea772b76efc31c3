/*
 * Puts recording functions in place of the process's asset renderer, so tests can see what the
 * fetch client delivered and asked. Completions are stored as records with the calling thread,
 * while queries are stored as short text lines and answered from preset public fields. One mutex
 * guards both lists, because calls may come from other threads. The installed functions hold a
 * pointer to this object, so it must outlive the fetches that use them.
 */
#include "apps/player/native/tests/recording_renderer.hpp"

namespace tovel::runtime::testing {
namespace {

// Copies the bytes, so the record does not depend on the caller's buffer. A null pointer gives an
// empty string, which means null and zero-length deliveries look the same in a record.
std::string text_of(const std::uint8_t* bytes, std::size_t size) {
    return bytes == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(bytes), size);
}

// Fills the fields that the completions share. Entries that are given no size leave it 0, and the
// thread is set later by record().
RecordedCompletion basic(std::string entry, std::string id, std::string hash, std::uint64_t size = 0,
                         std::string bytes = {}) {
    RecordedCompletion completion;
    completion.entry = std::move(entry);
    completion.id = std::move(id);
    completion.hash = std::move(hash);
    completion.size = size;
    completion.bytes = std::move(bytes);
    return completion;
}

}  // namespace

RecordingRenderer::RecordingRenderer() {
    NativeAssetRenderer entries;
    // The declared size and the delivered length are kept apart: size holds the first, and
    // bytes.size() shows the second, so a test can compare them.
    entries.complete_mesh_blob_fetch = [this](const std::string& id, const std::string& hash, std::uint64_t size,
                                              const std::uint8_t* bytes, std::size_t length) {
        record(basic("mesh_blob", id, hash, size, text_of(bytes, length)));
    };
    entries.complete_mesh_fetch = [this](const std::string& id, const std::string& hash, const std::uint8_t* bytes,
                                         std::size_t length) { record(basic("mesh", id, hash, 0, text_of(bytes, length))); };
    // Leaves a line such as "resolve m1 abc 42" and returns the preset answer. The lock covers the
    // list, but tests write the answer field without it, so set it before fetches start on other
    // threads.
    entries.resolve_mesh_artifact = [this](const std::string& id, const std::string& hash, std::uint64_t size) {
        std::lock_guard lock(mutex_);
        queries_.push_back("resolve " + id + " " + hash + " " + std::to_string(size));
        return resolve_mesh_answer;
    };
    entries.complete_collision_artifact_fetch = [this](const std::string& id, const std::string& hash,
                                                       const std::uint8_t* bytes, std::size_t length) {
        record(basic("collision", id, hash, 0, text_of(bytes, length)));
    };
    // The whole struct is kept beside the shared fields, and bytes stays empty because this entry
    // receives no separate buffer.
    entries.complete_sound_artifact_fetch = [this](const NativeSoundArtifact& sound) {
        auto completion = basic("sound", sound.asset_id, sound.content_hash, sound.content_size);
        completion.sound = sound;
        record(std::move(completion));
    };
    entries.complete_texture_artifact_fetch = [this](const std::string& id, const std::string& hash,
                                                     const std::string& usage, const std::string& recipe, bool final,
                                                     const std::uint8_t* bytes, std::size_t length) {
        auto completion = basic("texture_artifact", id, hash, 0, text_of(bytes, length));
        completion.usage = usage;
        completion.recipe_key = recipe;
        completion.final = final;
        record(std::move(completion));
    };
    entries.complete_texture_blob_fetch = [this](const std::string& id, const std::string& hash, std::uint64_t size,
                                                 const std::uint8_t* bytes, std::size_t length) {
        record(basic("texture_blob", id, hash, size, text_of(bytes, length)));
    };
    // Only the first and last of the four floats reach the line. std::to_string prints six
    // decimals, so 0.5 is recorded as 0.500000 and expected strings must be written that way.
    entries.note_texture_artifact_metadata = [this](const std::string& id, const std::string&, const std::string& usage,
                                                    float r, float, float, float a, std::uint32_t max_dimension,
                                                    bool) {
        std::lock_guard lock(mutex_);
        queries_.push_back("note " + id + " " + usage + " " + std::to_string(r) + " " + std::to_string(a) + " " +
                           std::to_string(max_dimension));
        return note_texture_answer;
    };
    // The unnamed second argument is not recorded, so two calls that differ only there leave equal
    // lines.
    entries.coalesce_texture_artifact_fetch = [this](const std::string& id, const std::string&,
                                                     const std::string& usage, const std::string& recipe) {
        std::lock_guard lock(mutex_);
        queries_.push_back("coalesce " + id + " " + usage + " " + recipe);
        return coalesce_answer;
    };
    entries.complete_font_blob_fetch = [this](const std::string& id, const std::string& hash, std::uint64_t size,
                                              const std::uint8_t* bytes, std::size_t length) {
        record(basic("font", id, hash, size, text_of(bytes, length)));
    };
    // Installed last and in one piece, so no half-filled set of entries is put in place.
    set_native_asset_renderer(std::move(entries));
}

// Replaces the entries with an empty set, so none that points to this object stays installed. This
// also clears the entries of another recorder alive at the time, so use one at a time.
RecordingRenderer::~RecordingRenderer() { set_native_asset_renderer({}); }

// Takes the thread id here, on the thread that made the delivery, which lets tests check where
// completions run.
void RecordingRenderer::record(RecordedCompletion completion) {
    completion.thread = std::this_thread::get_id();
    std::lock_guard lock(mutex_);
    completions_.push_back(std::move(completion));
}

// Returns a copy made under the lock, so the caller can walk it while further completions arrive.
std::vector<RecordedCompletion> RecordingRenderer::completions() const {
    std::lock_guard lock(mutex_);
    return completions_;
}

// Also a copy. Order is kept within each list, but nothing tells how a query and a completion were
// ordered against each other.
std::vector<std::string> RecordingRenderer::queries() const {
    std::lock_guard lock(mutex_);
    return queries_;
}

}  // namespace tovel::runtime::testing
