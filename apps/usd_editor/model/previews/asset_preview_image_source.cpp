#include "apps/usd_editor/model/previews/asset_preview_image_source.hpp"

namespace tovel::editor {

AssetPreviewImageSource::AssetPreviewImageSource(AssetPreviewStore& store, Request request, QObject* parent)
    : QObject(parent), store_(store), request_(std::move(request)) {}

AssetPreviewImageSource::~AssetPreviewImageSource() { clear(); }

void AssetPreviewImageSource::clear() {
    for (auto& [key, watched] : watched_) {
        disconnect(watched.imageConnection);
        disconnect(watched.epochConnection);
        watched.handle.cancel();
    }
    watched_.clear();
}

std::optional<QImage> AssetPreviewImageSource::image(const AssetPreviewSpec& spec) {
    if (!spec.previewEnabled || spec.stateKey.empty()) return std::nullopt;
    auto [found, inserted] = watched_.try_emplace(spec.stateKey);
    Watched& watched = found->second;
    if (inserted) {
        watched.state = store_.imageState(spec.stateKey, false);
        const QString key = QString::fromStdString(spec.stateKey);
        watched.imageConnection = connect(watched.state.get(), &AssetPreviewImageState::imageChanged, this,
                                          [this, key] { emit imageChanged(key); });
        // A stale state asks again under its new epoch when next drawn.
        watched.epochConnection = connect(watched.state.get(), &AssetPreviewImageState::refreshEpochChanged, this,
                                          [this, key] { emit imageChanged(key); });
    }
    const std::int64_t epoch = spec.refreshEpoch + watched.state->refreshEpoch();
    if (watched.requestedEpoch != epoch) {
        watched.requestedEpoch = epoch;
        ask(spec, watched);
    }
    return watched.state->image();
}

void AssetPreviewImageSource::ask(const AssetPreviewSpec& spec, Watched& watched) {
    if (!request_) return;
    ++requests_;
    // Asked again for a new epoch, the picture held is fetched anew: the
    // state would otherwise keep the stale one (its own rules refuse a
    // second fetch of a key it has a picture for).
    const bool force = assetPreviewRequestForced(spec.refreshEpoch, watched.state->refreshEpoch(),
                                                 watched.state->image().has_value());
    watched.handle = request_(spec.previewKey, spec.queryItems, watched.state, force, spec.persistToDisk, {});
}

}  // namespace tovel::editor
