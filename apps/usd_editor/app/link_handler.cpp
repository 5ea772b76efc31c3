/*
 * Picks links out of the command line and moves them between editor processes over a local socket.
 * `handOver` is the sending end and writes one encoded link per line; `listen` is the receiving
 * end, which splits the stream back into lines and passes each to `receive`. Received links are
 * both queued and signalled, so a link that arrives before anything is connected to `openURL` can
 * still be taken from the queue.
 */
#include "apps/usd_editor/app/link_handler.hpp"

#include <QLocalServer>
#include <QLocalSocket>

namespace tovel::editor {
namespace {

// Applies to each blocking wait on its own: `handOver` waits once to connect and once to write, so
// it can hold its caller for about ten seconds.
constexpr int kHandOverMilliseconds = 5000;
// A link line longer than this is not a link; the connection is dropped.
constexpr qint64 kMaxLinkBytes = 64 * 1024;

bool isLink(const QString& text) {
    return text.startsWith(QStringLiteral("vorn-editor://")) || text.startsWith(QStringLiteral("vorn://")) ||
           text.startsWith(QStringLiteral("tovel://"));
}

}  // namespace

VornEditorURLHandler::VornEditorURLHandler(QObject* parent) : QObject(parent) {}

VornEditorURLHandler& VornEditorURLHandler::shared() {
    static VornEditorURLHandler* handler = new VornEditorURLHandler();
    return *handler;
}

QList<QUrl> VornEditorURLHandler::launchURLs(const QStringList& arguments) {
    QList<QUrl> links;
    for (const QString& argument : arguments) {
        if (!isLink(argument)) continue;
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid()) links.push_back(url);
    }
    return links;
}

QString VornEditorURLHandler::socketPath() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) return {};
    return QString::fromLocal8Bit(runtime) + QStringLiteral("/vorn-editor.sock");
}

bool VornEditorURLHandler::handOver(const QString& path, const QList<QUrl>& links) {
    if (path.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kHandOverMilliseconds)) return false;
    QByteArray lines;
    // Full encoding leaves no raw line break inside a link, so the newline marks exactly one
    // link's end.
    for (const QUrl& link : links) lines += link.toString(QUrl::FullyEncoded).toUtf8() + '\n';
    socket.write(lines);
    if (!socket.waitForBytesWritten(kHandOverMilliseconds)) return false;
    socket.disconnectFromServer();
    return true;
}

bool VornEditorURLHandler::listen(const QString& path) {
    if (path.isEmpty()) return false;
    // Someone answering there is a running editor, which keeps the socket; a
    // socket file nobody answers on is left by one that is gone and replaced.
    // (The listen below would replace a live socket too, so the probe comes first.)
    {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(kHandOverMilliseconds)) return false;
    }
    QLocalServer::removeServer(path);
    // Null on the first call; later this also drops a server whose listen failed.
    delete server_;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) return false;
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->canReadLine()) receive(QString::fromUtf8(socket->readLine()).trimmed());
                // Complete lines are already taken, so what remains is one unfinished line, which
                // may still be growing.
                if (socket->bytesAvailable() > kMaxLinkBytes) socket->abort();
            });
        }
    });
    return true;
}

void VornEditorURLHandler::receive(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) return;
    // Queued before the signal, so a slot that calls `takePendingURLs` finds this link in the
    // list.
    pendingURLs_.push_back(url);
    emit openURL(url);
}

}  // namespace tovel::editor
