#pragma once

// The background sends that finish on the GUI thread or not at all: the
// open-scene request through the edit helper, and the web editor's one-shot
// open-scene notification.
//
// An open-scene request is never sent twice: the helper connection does not
// resend it after an unexpected exit, and a failure of any kind (the helper
// fails or closes, or its reply is not an EditClientResponse) ends in
// handleOpenSceneFailure: the opening state is reset, the status names the
// error, and the previous workspace is restored.
//
// The notification is one POST with a 60 s limit, redirects not followed and
// no bearer token; its reply and any error are dropped. GUI thread only; the
// round trip itself runs on a thread of the model's WorkerThreads and comes
// back by a queued call guarded by QPointer.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QNetworkReply>
#include <QObject>
#include <QPointer>

#include "apps/usd_editor/model/background/worker_threads.hpp"
#include "apps/usd_editor/model/process/persistent_edit_client.hpp"
#include "apps/usd_editor/model/stores/project_transition_store.hpp"
#include "apps/usd_editor/model/stores/status_line_store.hpp"
#include "apps/usd_editor/records/helper_lines.hpp"

class QNetworkAccessManager;

namespace tovel::editor {

inline constexpr int kWebEditorNotificationTimeoutMilliseconds = 60'000;

// The helper's command line that opens `scenePath` at `revision`: three TAB
// separated fields, the path's TABs and line breaks turned into spaces so a
// strange file name cannot split the command or start another one.
std::string openSceneCommand(std::uint64_t revision, std::string_view scenePath);

class OpenSceneRoundTrip : public QObject {
    Q_OBJECT
public:
    struct Stores {
        ProjectTransitionStore& transitions;
        StatusLineStore& status;
    };
    struct Hooks {
        // The accepted or rejected reply, with the scene and the project folder.
        std::function<void(const EditClientResponse&, const std::string& scenePath,
                           const std::optional<std::string>& projectPath)>
            handleOpenSceneResponse;
        std::function<void()> restoreWorkspaceAfterProjectOpenFailure;
    };

    OpenSceneRoundTrip(Stores stores, WorkerThreads& workers, Hooks hooks = {}, QObject* parent = nullptr);
    ~OpenSceneRoundTrip() override;
    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    void sendOpenScene(std::shared_ptr<PersistentEditClient> helper, const std::string& command,
                       const std::string& scenePath, const std::optional<std::string>& projectPath);
    void handleOpenSceneFailure(const std::exception& error);

    // One POST of a JSON body; nothing of its outcome reaches the editor.
    // The request is returned so a caller can see it end; it deletes itself
    // once finished.
    QPointer<QNetworkReply> notifyWebEditor(const std::string& url, const std::string& jsonBody);

    void stopWorkInFlight();

private:
    Stores stores_;
    WorkerThreads& workers_;
    Hooks hooks_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::shared_ptr<PersistentEditClient> activeHelper_;
};

}  // namespace tovel::editor
