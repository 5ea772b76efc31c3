/*
 * Turns a toggle on a sound asset into fetched bytes, a player and a scheduled stop. requestedKey_
 * names the sound wanted since the toggle, key_ the one that has a player, and inFlight_ the
 * fetches not yet answered. A worker read and an HTTP get both end in fetched(), which starts
 * playback only while the requested key still matches. User stops and failed starts of playback go
 * through the deferred tasks, which call back into dropPlayerAndKeys().
 */
#include "apps/usd_editor/model/previews/project_audio_preview.hpp"

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "apps/usd_editor/model/project_asset_kinds.hpp"
#include "apps/usd_editor/records/path_text.hpp"
#include "apps/usd_editor/records/text_trim.hpp"
#include "libs/base/file_bytes.hpp"

namespace tovel::editor {
namespace {

constexpr std::array kPlayableExtensions{"aif", "aiff", "caf", "mp3", "wav", "wave"};

}  // namespace

bool isPlayableAudioPreviewExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    // extension() keeps the dot: "Hit.WAV" gives ".WAV", then "WAV", then "wav", which matches. A
    // path without an extension leaves an empty string, which matches nothing.
    if (!extension.empty()) extension.erase(0, 1);
    extension = path_text::asciiLowercased(extension);
    for (const char* playable : kPlayableExtensions) {
        if (extension == playable) return true;
    }
    return false;
}

ProjectAudioPreview::ProjectAudioPreview(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    if (!services_.makePlayer) services_.makePlayer = makeSoundFilePreviewPlayer;
}

ProjectAudioPreview::~ProjectAudioPreview() {
    if (player_) player_->stop();
}

std::string ProjectAudioPreview::projectAudioPreviewKeyOf(const ProjectAssetItem& asset) const {
    return "project-audio|" + services_.urls.projectAssetScopeCachePrefix() + "|" + asset.path;
}

bool ProjectAudioPreview::isProjectAudioPreviewPlaying(const ProjectAssetItem& asset) const {
    // A sound still loading has only requestedKey_ set, so it does not count as playing.
    return !key_.empty() && key_ == projectAudioPreviewKeyOf(asset);
}

void ProjectAudioPreview::setKey(std::string key) {
    if (key_ == key) return;
    // The key changes before the signal goes out, so a slot that reads the property sees the new
    // value.
    key_ = std::move(key);
    emit projectAudioPreviewKeyChanged();
}

void ProjectAudioPreview::dropPlayerAndKeys() {
    if (player_) player_->stop();
    // The player goes before setKey emits, so a slot that asks hasPlayer() gets false.
    player_.reset();
    setKey("");
    requestedKey_.clear();
}

void ProjectAudioPreview::toggleProjectAudioPreview(const ProjectAssetItem& asset) {
    if (!isAudio(asset) || !isPlayableAudioPreviewExtension(asset.path)) {
        services_.setStatus("This audio format cannot be previewed on Linux");
        return;
    }
    const std::string key = projectAudioPreviewKeyOf(asset);
    if (key_ == key || requestedKey_ == key) {
        services_.deferred.stopProjectAudioPreview();
        return;
    }
    services_.deferred.stopProjectAudioPreview();
    // Set after the stop, because the stop clears it; in the other order fetched() would drop the
    // bytes as unwanted.
    requestedKey_ = key;
    const auto location = services_.urls.projectAssetContentURL(asset);
    // One fetch per sound at a time: on, off and on again before the first reply starts no second
    // fetch, and that reply still finds its key in requestedKey_.
    if (inFlight_.count(key) != 0 || !location) {
        services_.setStatus("Audio preview unavailable");
        return;
    }
    inFlight_.insert(key);
    if (location->isFile) {
        // A sound can be large, or on a slow disk: the read stays off the GUI
        // thread. fetched() drops what arrives for a sound no longer wanted.
        services_.workers.start([file = location->location, key, post = mailbox_.post(), self = this] {
            // Regular files only: opening a FIFO in the project would block.
            std::optional<std::string> bytes;
            if (const auto read = read_file_bytes(file)) {
                bytes.emplace(reinterpret_cast<const char*>(read->data()), read->size());
            }
            // The worker only carries `self` along; it is dereferenced in the posted closure
            // alone.
            post([self, file, key, bytes = std::move(bytes)] {
                self->fetched(key, bytes, bytes ? std::string() : "The file could not be read: " + file);
            });
        });
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    services_.http.get(location->location, services_.bearer(location->location),
                       [this, alive, key](HttpGetResult result) {
                           // The getter is not owned here and may answer after this object is
                           // gone, so alive_ is checked before any member is touched.
                           if (alive.expired()) return;
                           if (const auto failure = services_.replyFailure(result)) {
                               fetched(key, std::nullopt, failure->what());
                               return;
                           }
                           if (result.status < 200 || result.status > 299) {
                               fetched(key, std::nullopt, "Audio asset returned HTTP " + std::to_string(result.status));
                               return;
                           }
                           fetched(key, std::move(result.body), "");
                       });
}

void ProjectAudioPreview::fetched(const std::string& key, const std::optional<std::string>& bytes,
                                  const std::string& failure) {
    // Erased on every outcome, wanted or not; a key left behind would make each later toggle of
    // this sound end as unavailable.
    inFlight_.erase(key);
    std::string error = failure;
    if (bytes && bytes->empty()) error = "Audio asset was empty";
    if (!error.empty() || !bytes) {
        // The late failure of an abandoned sound must not stop the one that replaced it.
        if (requestedKey_ == key) services_.deferred.stopProjectAudioPreview();
        services_.setStatus("Audio preview failed: " + error);
        return;
    }
    if (requestedKey_ == key) startProjectAudioPreview(*bytes, key);
}

void ProjectAudioPreview::startProjectAudioPreview(std::string data, const std::string& key) {
    const std::uint64_t generation = services_.deferred.beginProjectAudioPreview();
    if (player_) player_->stop();
    player_.reset();
    std::string error;
    auto player = services_.makePlayer(std::move(data), error);
    // No player means nothing to stop later, so the keys are emptied here and no automatic stop is
    // scheduled.
    if (!player) {
        setKey("");
        requestedKey_.clear();
        services_.setStatus("Audio preview failed: " + error);
        return;
    }
    player_ = std::move(player);
    requestedKey_ = key;
    // Player and keys are in place before play(), so a refusal is undone by the same stop that
    // ends a normal preview.
    setKey(key);
    if (!player_->play(error)) {
        services_.deferred.stopProjectAudioPreview();
        services_.setStatus("Audio preview failed");
        return;
    }
    services_.deferred.scheduleProjectAudioPreviewAutoStop(generation, player_->durationSeconds());
}

}  // namespace tovel::editor
