#pragma once

// The loaders behind the asset browser's previews: a picture for one image
// state, from the disk cache or from the project server's preview endpoint,
// polled while the server is still rendering (0.5 s doubling to 2 s, or the
// server's hint up to 5 s) and given up after two minutes; and the opening
// lines of a script for one text state.
//
// Every admitted image request ends with the state's finishRequest(), on
// every path, cancellation included. Previews never write the status line
// and never publish a connection issue: the classification of a failure only
// tells a final failure (the tile is unavailable) from one worth asking
// again. The session token goes only to the project server's own origin; a
// picture elsewhere is fetched without it. GUI thread only; every delay runs
// on the injected scheduler and clock.
//
// Disk-cache reads and local script reads run on the worker threads (a slow
// disk or a large file must not stall the window); their results come home
// through this object's mailbox and are dropped when this object has gone,
// the request was cancelled or its state no longer wants them. The disk
// cache must outlive the jobs started on the workers (join them first).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QImage>

#include "apps/usd_editor/model/background/gui_thread_mailbox.hpp"
#include "apps/usd_editor/model/background/worker_threads.hpp"
#include "apps/usd_editor/model/previews/asset_content_urls.hpp"
#include "apps/usd_editor/model/previews/asset_preview_disk_cache.hpp"
#include "apps/usd_editor/model/previews/asset_preview_store.hpp"
#include "apps/usd_editor/model/refresh/http_get.hpp"
#include "apps/usd_editor/model/stores/scheduler.hpp"

namespace tovel::editor {

inline constexpr std::uint64_t kAssetPreviewDeadline = 120'000'000'000;
inline constexpr std::uint64_t kAssetPreviewFirstDelay = 500'000'000;
inline constexpr std::uint64_t kAssetPreviewLongestDelay = 2'000'000'000;

// Cancels the request it names (a view that went away); a request that has
// ended ignores it.
class AssetPreviewRequestHandle {
public:
    AssetPreviewRequestHandle() = default;
    explicit AssetPreviewRequestHandle(std::weak_ptr<bool> cancelled) : cancelled_(std::move(cancelled)) {}
    void cancel() const {
        if (auto flag = cancelled_.lock()) *flag = true;
    }

private:
    std::weak_ptr<bool> cancelled_;
};

class AssetPreviewRequests {
public:
    struct Services {
        Scheduler& scheduler;
        MonotonicClock& clock;
        HttpGetter& http;
        AssetPreviewDiskCache& diskCache;
        WorkerThreads& workers;
        const AssetContentURLs& urls;
        const ProjectServerAddresses& addresses;
        // The configured project server URL, read at each request.
        std::function<std::string()> projectServerURL;
        // The session token for a request to a URL, when it may go there.
        std::function<std::optional<std::string>(const std::string& url)> bearer;
        std::function<void(const std::string&)> log;
    };

    explicit AssetPreviewRequests(Services services);
    ~AssetPreviewRequests();

    // `done` runs once the state holds this request's outcome (also when the
    // request was refused or gave up); never after this object is gone.
    // Without a project server (or an address to ask) nothing can make the
    // picture: a state with none is marked unavailable at once.
    AssetPreviewRequestHandle requestAssetPreview(const std::string& key,
                                                  const ProjectServerAddresses::QueryItems& queryItems,
                                                  std::shared_ptr<AssetPreviewImageState> state, bool force,
                                                  bool persistToDisk, std::function<void()> done = {});
    // Loads a script's opening lines into an empty text state, once.
    AssetPreviewRequestHandle requestScriptAssetPreview(const ProjectAssetItem& asset,
                                                        std::shared_ptr<AssetPreviewTextState> state,
                                                        std::function<void()> done = {});

private:
    class ImagePoll;
    // What a job on the workers hands home: a decoded picture or a text.
    struct BackgroundRead {
        std::optional<QImage> image;
        std::optional<std::string> text;
    };
    // Runs `read` on a worker and `then` with its result on the GUI thread,
    // unless this object went first.
    void inBackground(std::function<BackgroundRead()> read, std::function<void(BackgroundRead)> then);

    Services services_;
    // Continuations of the reads in flight by number (they keep their polls alive).
    std::map<std::uint64_t, std::function<void(BackgroundRead)>> reads_;
    std::uint64_t lastRead_ = 0;
    // Polls and reads alive; each drops itself when it ends.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Last: closed first when this object goes, before the continuations.
    GuiThreadMailbox mailbox_;
};

}  // namespace tovel::editor
