#pragma once

// The pictures of a list of previews (picker rows and tiles, browser
// cells): each preview's image state from the store, asked for once the
// first time the view draws a preview that may have one, and again when the
// state's refresh epoch moves. A row is told to redraw through
// imageChanged; the source keeps no picture of its own. Requests still open
// when the source goes (or is cleared) are cancelled. GUI thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QImage>
#include <QObject>
#include <QString>

#include "apps/usd_editor/model/previews/asset_preview_requests.hpp"
#include "apps/usd_editor/model/previews/asset_preview_specs.hpp"

namespace tovel::editor {

class AssetPreviewImageSource : public QObject {
    Q_OBJECT
public:
    using Request = std::function<AssetPreviewRequestHandle(
        const std::string& key, const ProjectServerAddresses::QueryItems& queryItems,
        std::shared_ptr<AssetPreviewImageState> state, bool force, bool persistToDisk, std::function<void()> done)>;

    AssetPreviewImageSource(AssetPreviewStore& store, Request request, QObject* parent = nullptr);
    ~AssetPreviewImageSource() override;

    // The picture the preview shows now, if its state holds one. A disabled
    // preview is never asked for and shows its symbol even when another view
    // of the key holds a picture (a material still being created).
    std::optional<QImage> image(const AssetPreviewSpec& spec);
    // Forgets every state and cancels open requests.
    void clear();
    std::size_t requestCount() const { return requests_; }

signals:
    void imageChanged(const QString& stateKey);

private:
    struct Watched {
        std::shared_ptr<AssetPreviewImageState> state;
        std::int64_t requestedEpoch = -1;
        AssetPreviewRequestHandle handle;
        QMetaObject::Connection imageConnection;
        QMetaObject::Connection epochConnection;
    };
    void ask(const AssetPreviewSpec& spec, Watched& watched);

    AssetPreviewStore& store_;
    Request request_;
    std::map<std::string, Watched> watched_;
    std::size_t requests_ = 0;
};

}  // namespace tovel::editor
