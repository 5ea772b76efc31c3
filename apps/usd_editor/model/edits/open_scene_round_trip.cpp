/*
 * Submits an open-scene command on a worker thread and brings the outcome back to this object's
 * thread, where it goes either to the response hook or to the failure path. The helper is held
 * from the send until its outcome arrives, which is what lets stopWorkInFlight interrupt it. The
 * web notification stands apart from this path: it has its own network manager and touches neither
 * the stores nor the hooks.
 */
#include "apps/usd_editor/model/edits/open_scene_round_trip.hpp"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include "apps/usd_editor/model/edits/helper_reply.hpp"

namespace tovel::editor {

// Revision 7 with the path "a<TAB>b.usd" gives the fields "open-scene", "7" and "a b.usd".
std::string openSceneCommand(std::uint64_t revision, std::string_view scenePath) {
    std::string path(scenePath);
    for (char& c : path) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return "open-scene\t" + std::to_string(revision) + "\t" + path;
}

OpenSceneRoundTrip::OpenSceneRoundTrip(Stores stores, WorkerThreads& workers, Hooks hooks, QObject* parent)
    : QObject(parent), stores_(stores), workers_(workers), hooks_(std::move(hooks)) {}

OpenSceneRoundTrip::~OpenSceneRoundTrip() { stopWorkInFlight(); }

void OpenSceneRoundTrip::sendOpenScene(std::shared_ptr<PersistentEditClient> helper, const std::string& command,
                                       const std::string& scenePath, const std::optional<std::string>& projectPath) {
    // Copied before the worker's lambda takes `helper` by move.
    activeHelper_ = helper;
    workers_.start([self = QPointer<OpenSceneRoundTrip>(this), target = this, helper = std::move(helper), command,
                    scenePath, projectPath] {
        HelperReply outcome = readHelperReply([&] { return helper->submit(command, false); });
        QMetaObject::invokeMethod(
            target,
            [self, scenePath, projectPath, outcome = std::move(outcome)] {
                if (!self) return;
                // Cleared before the outcome is dispatched, so a hook that sends another
                // open-scene request keeps the helper that send stores.
                self->activeHelper_.reset();
                dispatchHelperReply(
                    outcome,
                    [&](const EditClientResponse& reply) {
                        if (self->hooks_.handleOpenSceneResponse) {
                            self->hooks_.handleOpenSceneResponse(reply, scenePath, projectPath);
                        }
                    },
                    [&](const std::exception& failure) { self->handleOpenSceneFailure(failure); });
            },
            Qt::QueuedConnection);
    });
}

// The restore hook runs last, when the opening state has already ended and the status names the
// error.
void OpenSceneRoundTrip::handleOpenSceneFailure(const std::exception& error) {
    stores_.transitions.endSceneOpening();
    stores_.status.setStatus(std::string("Open scene failed: ") + error.what());
    if (hooks_.restoreWorkspaceAfterProjectOpenFailure) hooks_.restoreWorkspaceAfterProjectOpenFailure();
}

QPointer<QNetworkReply> OpenSceneRoundTrip::notifyWebEditor(const std::string& url, const std::string& jsonBody) {
    // Made on the first notification; a QNetworkAccessManager may only be used from the thread it
    // belongs to.
    if (!network_) network_ = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request{QUrl(QString::fromStdString(url))};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(kWebEditorNotificationTimeoutMilliseconds);
    QNetworkReply* reply = network_->post(request, QByteArray::fromStdString(jsonBody));
    // deleteLater waits for the event loop, so other slots on `finished` can still read the reply;
    // afterwards the returned QPointer is null.
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    return reply;
}

void OpenSceneRoundTrip::stopWorkInFlight() {
    if (activeHelper_) activeHelper_->interrupt();
}

}  // namespace tovel::editor
