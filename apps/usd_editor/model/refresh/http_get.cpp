#include "apps/usd_editor/model/refresh/http_get.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <memory>
#include <optional>
#include <string>

#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include "apps/usd_editor/model/refresh/gzip_body.hpp"
#include "apps/usd_editor/model/settings/editor_configuration.hpp"
#include "client/server_urls.hpp"

namespace tovel::editor {
namespace {

// Set on a reply its owner aborts: Qt reports a transfer time-out with the
// same cancellation error, and that one must reach the caller.
constexpr char kAbortedByOwner[] = "tovelAbortedByOwner";

// Cuts a reply that makes too little progress: Qt's own time-out waits only
// for silence, so a peer sending a byte every few seconds would hold the
// request for ever. Each kTransferProgressBytes sent or received, and only
// that, gives the transfer another deadline.
class ProgressDeadline : public QObject {
public:
    ProgressDeadline(QNetworkReply* reply, std::chrono::milliseconds deadline) : QObject(reply), reply_(reply) {
        timer_.setSingleShot(true);
        timer_.setInterval(static_cast<int>(deadline.count()));
        connect(&timer_, &QTimer::timeout, this, [this] {
            expired_ = true;
            reply_->abort();
        });
        timer_.start();
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) { moved(sent, sent_); });
    }
    void received(std::uint64_t bytes) { moved(static_cast<qint64>(received_ + bytes), received_); }
    [[nodiscard]] bool expired() const { return expired_; }

private:
    void moved(qint64 now, qint64& mark) {
        if (now < mark) return;
        const auto from = static_cast<std::uint64_t>(mark);
        mark = now;
        progress_ += static_cast<std::uint64_t>(now) - from;
        if (progress_ >= kTransferProgressBytes) {
            progress_ = 0;
            timer_.start();
        }
    }

    QNetworkReply* reply_;
    QTimer timer_;
    qint64 sent_ = 0;
    qint64 received_ = 0;
    std::uint64_t progress_ = 0;
    bool expired_ = false;
};

bool loopbackHost(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// Errors of the connection (the network layer's codes, 1 to 99) or a reply
// that broke its own framing. Qt also reports every HTTP error status as an
// error, spread over the content, protocol, server and even proxy ranges
// (400 is a "protocol" error, 407 a "proxy" one): those describe a whole
// reply that the caller reads by its status.
bool transferBroken(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    return (code > 0 && code < 100) || error == QNetworkReply::ProtocolFailure;
}

bool successStatus(int status) { return status >= 200 && status <= 299; }

// A body Qt could not decode (a broken gzip stream, say) is reported as
// UnknownContentError, the code Qt also gives unlisted 4xx statuses, and the
// reply keeps its status. A 2xx status raises no error of its own, so on a
// 2xx any error left means the body that arrived is not the whole body.
bool successNotWhole(int status, QNetworkReply::NetworkError error) {
    return successStatus(status) && error != QNetworkReply::NoError;
}

// A body that went to a file. A refusal (an error status, or a small 2xx
// body such as {"accepted":false,...}) is read by its status and its JSON,
// so a small body is also given as text; only a large one stays in the
// file alone.
void handOverFileBody(HttpGetResult& result, std::shared_ptr<ReplyBodyFile> file, std::uint64_t size) {
    const bool success = successStatus(result.status);
    if (!success || size <= kTransferProgressBytes) result.body = file->text();
    if (success) result.bodyFile = std::move(file);
}

// Qt now and then takes a peer's close in the middle of a body for the
// body's end and reports no error. A body shorter than the length its
// headers named is cut all the same. A compressed body is unpacked by Qt,
// so its length says nothing about what arrived, unless the body came as it
// was sent (`asSent`); a 304 or 204 has no body whatever length it names.
std::optional<std::string> shortOfItsLength(const QNetworkReply& reply, int status, std::size_t received, bool asSent) {
    if (status == 204 || status == 304 || (status >= 100 && status < 200)) return std::nullopt;
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (!asSent && !encoding.isEmpty() && encoding != "identity") return std::nullopt;
    const QVariant header = reply.header(QNetworkRequest::ContentLengthHeader);
    bool ok = false;
    const qlonglong length = header.toLongLong(&ok);
    if (!header.isValid() || !ok || length < 0 || static_cast<qulonglong>(length) <= received) return std::nullopt;
    return "The body ended after " + std::to_string(received) + " of its " + std::to_string(length) + " bytes.";
}

// The body as it arrives: in memory, or in a temporary file for a reply
// too large to hold while it is decoded.
struct ReceivedBody {
    std::string text;
    std::shared_ptr<ReplyBodyFile> file;
    std::uint64_t size = 0;

    void append(const char* bytes, std::size_t count) {
        size += count;
        if (file) {
            file->append(bytes, count);
        } else {
            text.append(bytes, count);
        }
    }
    void clear() {
        text.clear();
        file.reset();
        size = 0;
    }
    // Takes `chunk` unless it would carry the body past `cap`; then nothing
    // received is kept, and the caller ends the transfer.
    bool appendUnder(std::uint64_t cap, const QByteArray& chunk) {
        if (size + static_cast<std::uint64_t>(chunk.size()) > cap) {
            clear();
            return false;
        }
        append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
        return true;
    }
};

}  // namespace

ReplyBodyFile::ReplyBodyFile() {
    const std::string folder = environmentValue("TMPDIR").value_or("");
    std::string pattern = (folder.empty() ? std::string("/tmp") : folder) + "/tovel-reply-XXXXXX";
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    failed_ = fd_ < 0;
    if (!failed_) path_ = pattern;
}

ReplyBodyFile::~ReplyBodyFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
}

void ReplyBodyFile::append(const char* bytes, std::size_t count) {
    while (!failed_ && count > 0) {
        const ssize_t written = ::write(fd_, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            failed_ = true;
            return;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}

bool ReplyBodyFile::finish() {
    if (fd_ >= 0 && ::close(fd_) != 0) failed_ = true;
    fd_ = -1;
    return !failed_;
}

std::string ReplyBodyFile::text() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string replyTooLargeText(const HttpGetResult& reply) {
    constexpr std::uint64_t kKiB = 1024;
    constexpr std::uint64_t kMiB = 1024 * kKiB;
    const std::uint64_t cap = reply.capBytes;
    std::string bound;
    if (cap >= kMiB && cap % kMiB == 0) {
        bound = std::to_string(cap / kMiB) + " MiB";
    } else if (cap >= kKiB && cap % kKiB == 0) {
        bound = std::to_string(cap / kKiB) + " KiB";
    } else {
        bound = std::to_string(cap) + " bytes";
    }
    return "Project server reply exceeds " + bound;
}

bool bearerAllowed(const std::string& serverURL, const std::string& url) {
    if (!vorn_request_url_is_same_origin(serverURL, url)) return false;
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid()) return false;
    return parsed.scheme().toLower() == QStringLiteral("https") || loopbackHost(parsed.host());
}

HttpGetter::HttpGetter(std::uint64_t maxBodyBytes, std::chrono::milliseconds transferTimeout, QObject* parent)
    : QObject(parent),
      manager_(new QNetworkAccessManager(this)),
      unpackers_(new QThreadPool(this)),
      maxBodyBytes_(maxBodyBytes),
      transferTimeout_(transferTimeout) {
    // One stage body at a time is the usual case; a second can overlap.
    unpackers_->setMaxThreadCount(2);
}

HttpGetter::~HttpGetter() {
    // Before anything goes: an unpacking still running posts back to this.
    unpackers_->waitForDone();
}

QNetworkRequest HttpGetter::request(const std::string& url, const std::optional<std::string>& bearer,
                                    std::chrono::milliseconds transferTimeout) const {
    QNetworkRequest request{QUrl(QString::fromStdString(url))};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(static_cast<int>(transferTimeout.count()));
    // Qt refuses to decode past 10 MiB a body whose coding shrinks it more
    // than a set ratio, a guard against compression bombs: a stage reply of
    // repetitive JSON is exactly such a body. Every request of the getter
    // goes to the project server and is read against a bound on its decoded
    // bytes as they arrive (track()), which is the guard that stands.
    request.setDecompressedSafetyCheckThreshold(-1);
    if (bearer) request.setRawHeader("Authorization", QByteArray("Bearer ") + QByteArray::fromStdString(*bearer));
    return request;
}

QPointer<QNetworkReply> HttpGetter::get(const std::string& url, const std::optional<std::string>& bearer,
                                        std::function<void(HttpGetResult)> done,
                                        const std::vector<std::pair<std::string, std::string>>& headers,
                                        std::optional<std::chrono::milliseconds> transferTimeout,
                                        std::optional<std::uint64_t> maxBodyBytes) {
    const std::chrono::milliseconds timeout = transferTimeout.value_or(transferTimeout_);
    QNetworkRequest get = request(url, bearer, timeout);
    for (const auto& [name, value] : headers) {
        get.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    }
    return track(manager_->get(get), std::move(done), timeout, maxBodyBytes.value_or(maxBodyBytes_));
}

QPointer<QNetworkReply> HttpGetter::getToFile(const std::string& url, const std::optional<std::string>& bearer,
                                              std::function<void(HttpGetResult)> done) {
    QNetworkRequest get = request(url, bearer, transferTimeout_);
    // Asked for by name, the coding is left to the getter: Qt would unpack
    // the body on the window's thread (see unpackOffThread).
    get.setRawHeader("Accept-Encoding", "gzip");
    return track(manager_->get(get), std::move(done), transferTimeout_, maxBodyBytes_, true);
}

QPointer<QNetworkReply> HttpGetter::post(const std::string& url, const std::optional<std::string>& bearer,
                                         const std::string& contentType, const QByteArray& body,
                                         std::function<void(HttpGetResult)> done) {
    QNetworkRequest post = request(url, bearer, transferTimeout_);
    post.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray::fromStdString(contentType));
    return track(manager_->post(post, body), std::move(done), transferTimeout_, maxBodyBytes_);
}

QPointer<QNetworkReply> HttpGetter::post(const std::string& url, const std::optional<std::string>& bearer,
                                         const std::string& jsonBody, std::function<void(HttpGetResult)> done) {
    return post(url, bearer, "application/json", QByteArray::fromStdString(jsonBody), std::move(done));
}

QPointer<QNetworkReply> HttpGetter::postFile(const std::string& url, const std::optional<std::string>& bearer,
                                             const std::string& contentType, const std::string& file,
                                             std::function<void(HttpGetResult)> done,
                                             std::function<void(qint64 sent, qint64 total)> progress) {
    // Checked before opening: opening a FIFO would block the GUI thread.
    struct stat named {};
    if (::stat(file.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return nullptr;
    auto* source = new QFile(QString::fromStdString(file));
    struct stat opened {};
    if (!source->open(QIODevice::ReadOnly) || ::fstat(source->handle(), &opened) != 0) {
        delete source;
        return nullptr;
    }
    // The body is read while it goes out, so a file written, replaced or
    // removed meanwhile would reach the server as a mix of two versions (or
    // as a copy the user no longer has). The name must still lead to the
    // file opened, unchanged in size and time, when the transfer ends.
    const auto unchanged = [file, opened] {
        struct stat now {};
        return ::stat(file.c_str(), &now) == 0 && now.st_dev == opened.st_dev && now.st_ino == opened.st_ino &&
               now.st_size == opened.st_size && now.st_mtim.tv_sec == opened.st_mtim.tv_sec &&
               now.st_mtim.tv_nsec == opened.st_mtim.tv_nsec;
    };
    QNetworkRequest post = request(url, bearer, transferTimeout_);
    post.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray::fromStdString(contentType));
    post.setHeader(QNetworkRequest::ContentLengthHeader, static_cast<qint64>(opened.st_size));
    QNetworkReply* reply = manager_->post(post, source);
    // The file is read while the request goes out; it lives as long as the reply.
    source->setParent(reply);
    auto changed = std::make_shared<bool>(false);
    // A change seen while the body is still going out cuts the request, so
    // the server gets a short body and keeps nothing.
    connect(reply, &QNetworkReply::uploadProgress, reply,
            [reply, unchanged, changed, progress = std::move(progress)](qint64 sent, qint64 total) {
                if (*changed) return;
                if (!unchanged()) {
                    *changed = true;
                    reply->abort();
                    return;
                }
                if (progress) progress(sent, total);
            });
    return track(reply, [unchanged, changed, done = std::move(done)](HttpGetResult result) {
        if (*changed || !unchanged()) {
            HttpGetResult refused;
            refused.sourceChanged = true;
            done(std::move(refused));
            return;
        }
        done(std::move(result));
    }, transferTimeout_, maxBodyBytes_);
}

QPointer<QNetworkReply> HttpGetter::track(QNetworkReply* reply, std::function<void(HttpGetResult)> done,
                                          std::chrono::milliseconds transferTimeout, std::uint64_t maxBodyBytes,
                                          bool bodyToFile) {
    auto received = std::make_shared<ReceivedBody>();
    if (bodyToFile) received->file = std::make_shared<ReplyBodyFile>();
    auto overCap = std::make_shared<bool>(false);
    const std::uint64_t cap = maxBodyBytes;
    auto* deadline = new ProgressDeadline(reply, transferTimeout);
    connect(reply, &QNetworkReply::readyRead, reply, [reply, received, overCap, cap, deadline] {
        if (*overCap) return;
        const QByteArray chunk = reply->readAll();
        deadline->received(static_cast<std::uint64_t>(chunk.size()));
        if (!received->appendUnder(cap, chunk)) {
            *overCap = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, reply, [this, reply, received, overCap, cap, deadline, done = std::move(done)] {
        // Gone once this returns, unless its body is still being unpacked:
        // then the reply stays until the unpacked body is handed over, so an
        // abort() meanwhile still finds it and silences the request.
        struct DeleteLater {
            QNetworkReply* reply;
            bool keep = false;
            ~DeleteLater() {
                if (!keep) reply->deleteLater();
            }
        } later{reply};
        HttpGetResult result;
        result.overCap = *overCap;
        result.capBytes = cap;
        // The last bytes can arrive with "finished" alone, so they are held to
        // the same cap as every chunk before them.
        if (!*overCap && !received->appendUnder(cap, reply->readAll())) *overCap = true;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        result.status = status.isValid() ? status.toInt() : 0;
        if (result.overCap) {
            done(std::move(result));
            return;
        }
        if (reply->property(kAbortedByOwner).toBool()) return;
        // A transfer that breaks after the status line still carries that
        // status; its body is only what came before the break, and must not
        // reach the caller as the whole reply.
        const bool cut = result.status != 0 && transferBroken(reply->error());
        const bool undecoded = !cut && result.status != 0 && successNotWhole(result.status, reply->error());
        if (result.status == 0 || cut || undecoded) {
            const std::string reason = reply->error() == QNetworkReply::OperationCanceledError || deadline->expired()
                                           ? std::string("The request timed out.")
                                           : reply->errorString().toStdString();
            result.failure = cut         ? "The reply was cut off before its end: " + reason
                             : undecoded ? "The reply's body could not be read: " + reason
                                         : reason;
            result.status = 0;
            done(std::move(result));
            return;
        }
        if (const std::optional<std::string> shortBy =
                shortOfItsLength(*reply, result.status, received->size, received->file != nullptr)) {
            result.failure = "The reply was cut off before its end: " + *shortBy;
            result.status = 0;
            done(std::move(result));
            return;
        }
        if (received->file && !received->file->finish()) {
            result.failure = "The reply could not be stored in " + received->file->path() + ".";
            result.status = 0;
            done(std::move(result));
            return;
        }
        const bool success = successStatus(result.status);
        const QByteArray coding = reply->rawHeader("Content-Encoding").trimmed().toLower();
        // An empty body (a 304's, say) has nothing to unpack.
        if (received->file && received->size > 0 && !coding.isEmpty() && coding != "identity") {
            result.etag = reply->rawHeader("ETag").toStdString();
            result.stageEpoch = reply->rawHeader("Tovel-Stage-Epoch").toStdString();
            if (coding == "gzip" || coding == "x-gzip") {
                later.keep = true;
                unpackOffThread(reply, std::move(received->file), cap, std::move(result), done);
            } else if (success) {
                result.failure = "The reply's body could not be read: it came in the coding \"" +
                                 coding.toStdString() + "\", which was not asked for.";
                result.status = 0;
                done(std::move(result));
            } else {
                // A refusal is read by its status: it keeps it, with no body.
                done(std::move(result));
            }
            return;
        }
        result.body = std::move(received->text);
        if (received->file) handOverFileBody(result, std::move(received->file), received->size);
        result.etag = reply->rawHeader("ETag").toStdString();
        result.stageEpoch = reply->rawHeader("Tovel-Stage-Epoch").toStdString();
        done(std::move(result));
    });
    return reply;
}

void HttpGetter::unpackOffThread(QNetworkReply* reply, std::shared_ptr<ReplyBodyFile> coded, std::uint64_t cap,
                                 HttpGetResult result, std::function<void(HttpGetResult)> done) {
    QPointer<QNetworkReply> held(reply);
    // The pool is this getter's: its destructor waits for the unpacking, so
    // the call posted back always finds the getter (or is dropped with it).
    unpackers_->start([this, held, coded = std::move(coded), cap, result = std::move(result),
                       done = std::move(done)]() mutable {
        auto plain = std::make_shared<ReplyBodyFile>();
        const GunzippedBody unpacked = plain->failed() ? GunzippedBody{"no file could be made for it", false, 0}
                                                       : gunzipFile(coded->path(), *plain, cap);
        coded.reset();
        QMetaObject::invokeMethod(
            this,
            [held, plain = std::move(plain), unpacked, result = std::move(result), done = std::move(done)]() mutable {
                // The reply goes with the getter's manager: so did whoever asked.
                if (!held) return;
                held->deleteLater();
                if (held->property(kAbortedByOwner).toBool()) return;
                if (unpacked.overCap) {
                    result.overCap = true;
                } else if (!unpacked.failure.empty()) {
                    // A refusal keeps its status (it is read by it), with no body.
                    if (successStatus(result.status)) {
                        result.failure = "The reply's body could not be read: " + unpacked.failure + ".";
                        result.status = 0;
                    }
                } else {
                    handOverFileBody(result, std::move(plain), unpacked.bytes);
                }
                done(std::move(result));
            },
            Qt::QueuedConnection);
    });
}

void HttpGetter::abort(const QPointer<QNetworkReply>& reply) {
    if (!reply) return;
    reply->setProperty(kAbortedByOwner, true);
    reply->abort();
}

}  // namespace tovel::editor
