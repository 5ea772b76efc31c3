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

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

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
    Services services_;
    // Polls and reads alive; each drops itself when it ends.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tovel::editor
