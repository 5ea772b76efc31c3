#pragma once

// The play button of a sound asset: one sound at a time in the whole
// editor, fetched from the project server's content route (or read from the
// project folder), played once and stopped 0.25 s after its end. A toggle of
// the playing (or loading) sound stops it; a toggle of another sound stops
// the first. Bytes that arrive for a sound no longer wanted are dropped.
//
// Starts and stops move the generation kept by the deferred tasks, which
// also run the automatic stop, so the stop scheduled for an earlier sound
// never cuts a later one short. Writes the status line only for refusals
// and failures. GUI thread only; a sound in the project folder is read on
// the model's workers and comes home through the mailbox.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QObject>

#include "apps/usd_editor/model/background/deferred_tasks.hpp"
#include "apps/usd_editor/model/background/gui_thread_mailbox.hpp"
#include "apps/usd_editor/model/background/worker_threads.hpp"
#include "apps/usd_editor/model/previews/asset_content_urls.hpp"
#include "apps/usd_editor/model/previews/audio_preview_player.hpp"
#include "apps/usd_editor/model/refresh/http_get.hpp"

namespace tovel::editor {

// The extensions a sound is played from (lower case). No AAC decoder is at
// hand here, so "aac" and "m4a" are not among them.
bool isPlayableAudioPreviewExtension(const std::string& path);

class ProjectAudioPreview : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString projectAudioPreviewKey READ projectAudioPreviewKeyText NOTIFY projectAudioPreviewKeyChanged)
public:
    struct Services {
        DeferredTasks& deferred;
        HttpGetter& http;
        WorkerThreads& workers;
        const AssetContentURLs& urls;
        std::function<std::string()> projectServerURL;
        std::function<std::optional<std::string>(const std::string& url)> bearer;
        std::function<void(const std::string&)> setStatus;
        // The failure a reply stands for (its connection issue published),
        // or null when its body is the sound.
        std::function<std::shared_ptr<const std::exception>(const HttpGetResult&)> replyFailure;
        AudioPreviewPlayerFactory makePlayer;
    };

    explicit ProjectAudioPreview(Services services, QObject* parent = nullptr);
    ~ProjectAudioPreview() override;

    void toggleProjectAudioPreview(const ProjectAssetItem& asset);
    void startProjectAudioPreview(std::string data, const std::string& key);
    bool isProjectAudioPreviewPlaying(const ProjectAssetItem& asset) const;
    std::string projectAudioPreviewKeyOf(const ProjectAssetItem& asset) const;

    const std::string& projectAudioPreviewKey() const { return key_; }
    const std::string& projectAudioPreviewRequestedKey() const { return requestedKey_; }
    const std::set<std::string>& projectAudioPreviewRequestsInFlight() const { return inFlight_; }
    bool hasPlayer() const { return player_ != nullptr; }
    // The deferred tasks' stop calls this: the player goes, both keys empty.
    void dropPlayerAndKeys();

signals:
    void projectAudioPreviewKeyChanged();

private:
    QString projectAudioPreviewKeyText() const { return QString::fromStdString(key_); }
    void setKey(std::string key);
    void fetched(const std::string& key, const std::optional<std::string>& bytes, const std::string& failure);

    Services services_;
    std::string key_;
    std::string requestedKey_;
    std::set<std::string> inFlight_;
    std::unique_ptr<AudioPreviewPlayer> player_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Last: closed first when this object goes, so no file read lands after.
    GuiThreadMailbox mailbox_;
};

}  // namespace tovel::editor
