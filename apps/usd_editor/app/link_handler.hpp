#pragma once

// The editor's link receiver. Links of the editor's schemes arrive on the
// command line or from another start of the editor: a second editor started
// with links hands them to the running one over the local socket
// $XDG_RUNTIME_DIR/vorn-editor.sock (a folder only the user can enter) and
// exits. Every link received joins `pendingURLs` and is signalled.

#include <utility>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class QLocalServer;

namespace tovel::editor {

class VornEditorURLHandler : public QObject {
    Q_OBJECT
public:
    explicit VornEditorURLHandler(QObject* parent = nullptr);

    // The process-wide receiver, made on first use.
    static VornEditorURLHandler& shared();

    bool installed = false;
    const QList<QUrl>& pendingURLs() const { return pendingURLs_; }
    // The links received and not yet handled; the list is left empty.
    QList<QUrl> takePendingURLs() { return std::exchange(pendingURLs_, {}); }

    // Every argument (argument 0 included) that begins with "vorn-editor://",
    // "vorn://" or "tovel://" and parses as a URL, in order.
    static QList<QUrl> launchURLs(const QStringList& arguments);
    // "" when XDG_RUNTIME_DIR is not set: links are then not handed over.
    static QString socketPath();

    // Sends the links to the editor listening on `path`; true when one took them.
    static bool handOver(const QString& path, const QList<QUrl>& links);
    // Receives links on `path`; a socket file left by an editor that is gone
    // is replaced. False when the socket cannot be made.
    bool listen(const QString& path);

    // One link as text: parsed, appended and signalled; unparsable text is ignored.
    void receive(const QString& text);

signals:
    void openURL(const QUrl& url);

private:
    QList<QUrl> pendingURLs_;
    QLocalServer* server_ = nullptr;
};

}  // namespace tovel::editor
