#pragma once

// GET and POST requests to the project server on the GUI thread (Qt Network): no
// redirects followed, a transfer that must make progress every 60 s, and a
// body cap checked while the reply arrives, so an endless reply is cut off
// rather than buffered.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QPointer>

#include <QNetworkRequest>

class QNetworkAccessManager;
class QNetworkReply;
class QThreadPool;


namespace tovel::editor {

// The bound of a reply that carries a whole stage (a setting of the
// model); the JSON listings and records carry far less.
inline constexpr std::uint64_t kMaxProjectServerReplyBytes = 256ull * 1024 * 1024;
inline constexpr std::uint64_t kMaxProjectServerJsonReplyBytes = 32ull * 1024 * 1024;
// A transfer must make progress within this: its end, or another
// kTransferProgressBytes sent or received. A peer that drips a byte now and
// then keeps no request waiting.
inline constexpr std::chrono::milliseconds kProjectServerTransferTimeout{60000};
inline constexpr std::uint64_t kTransferProgressBytes = 64 * 1024;

// A reply body kept in a temporary file (any thread may read and drop it);
// the file goes with the last holder.
class ReplyBodyFile {
public:
    ReplyBodyFile();  // `failed()` when no file could be made
    ~ReplyBodyFile();
    ReplyBodyFile(const ReplyBodyFile&) = delete;
    ReplyBodyFile& operator=(const ReplyBodyFile&) = delete;

    [[nodiscard]] const std::string& path() const { return path_; }
    void append(const char* bytes, std::size_t count);
    // Done writing; false when any write failed.
    bool finish();
    [[nodiscard]] bool failed() const { return failed_; }
    // The whole text, for a small reply read back.
    [[nodiscard]] std::string text() const;

private:
    std::string path_;
    int fd_ = -1;
    bool failed_ = false;
};

struct HttpGetResult {
    int status = 0;             // the HTTP status; 0 when no whole reply arrived
    std::string body;
    std::string etag;           // "" when the reply has none
    // Transport failure text; "" when a whole reply arrived. A reply cut
    // after its status line is a failure, with status 0 and no body.
    std::string failure;
    bool overCap = false;       // the body passed the cap and was dropped
    bool sourceChanged = false; // postFile: the file changed, moved or went during the upload
    // getToFile: the body of a whole 2xx reply, in a temporary file removed
    // when the last copy of this goes; `body` then stays empty.
    std::shared_ptr<const ReplyBodyFile> bodyFile = nullptr;
    // The body cap this request ran under (the one `overCap` passed).
    std::uint64_t capBytes = 0;
    // The project server's Tovel-Stage-Epoch: which run of the server made
    // a stage reply ("" when the reply has none).
    std::string stageEpoch = {};
};

// What a reply over its cap says: "Project server reply exceeds 32 MiB",
// naming the cap in force in MiB or KiB where it is a whole number of them.
std::string replyTooLargeText(const HttpGetResult& reply);

// Whether a bearer token may travel to `url`: only to the project server's
// own origin, and only over TLS or to a loopback host.
bool bearerAllowed(const std::string& serverURL, const std::string& url);

class HttpGetter : public QObject {
    Q_OBJECT
public:
    explicit HttpGetter(std::uint64_t maxBodyBytes = kMaxProjectServerReplyBytes,
                        std::chrono::milliseconds transferTimeout = kProjectServerTransferTimeout,
                        QObject* parent = nullptr);
    ~HttpGetter() override;

    // Starts the request; `done` runs on the GUI thread unless the request is
    // aborted first with abort() (a transfer time-out is a failure). `bearer` is sent as "Authorization: Bearer ...";
    // `headers` are added as they stand (a conditional request's "If-None-Match").
    // `transferTimeout`, when given, replaces this getter's own for this request.
    QPointer<QNetworkReply> get(const std::string& url, const std::optional<std::string>& bearer,
                                std::function<void(HttpGetResult)> done,
                                const std::vector<std::pair<std::string, std::string>>& headers = {},
                                std::optional<std::chrono::milliseconds> transferTimeout = std::nullopt,
                                std::optional<std::uint64_t> maxBodyBytes = std::nullopt);
    // The same for a reply that is a JSON listing or record (workspaces,
    // history, projects, a link, a profile): bounded as such, far below a stage.
    QPointer<QNetworkReply> getJson(const std::string& url, const std::optional<std::string>& bearer,
                                    std::function<void(HttpGetResult)> done) {
        return get(url, bearer, std::move(done), {}, std::nullopt, kMaxProjectServerJsonReplyBytes);
    }
    // The same for a reply too large to hold twice (a stage): its body goes
    // to a temporary file as it arrives, which the caller decodes from. It
    // asks for gzip and unpacks the body on a worker before `done` hears
    // it; any other coding the reply names fails.
    QPointer<QNetworkReply> getToFile(const std::string& url, const std::optional<std::string>& bearer,
                                      std::function<void(HttpGetResult)> done);
    // The same for a POST of a compact JSON body.
    QPointer<QNetworkReply> post(const std::string& url, const std::optional<std::string>& bearer,
                                 const std::string& jsonBody, std::function<void(HttpGetResult)> done);
    static void abort(const QPointer<QNetworkReply>& reply);
    // A POST of `body` with its content type, answered as get() answers.
    QPointer<QNetworkReply> post(const std::string& url, const std::optional<std::string>& bearer,
                                 const std::string& contentType, const QByteArray& body,
                                 std::function<void(HttpGetResult)> done);
    // A POST whose body is streamed from `file` as the transfer goes, so a
    // large upload is never held whole; `progress` hears bytes sent of the
    // total. Null, with nothing sent, when the file is not a regular file
    // or cannot be opened (`done` is not called then). When the file is
    // written, replaced or removed before the transfer ends, `done` hears
    // only `sourceChanged` (the request is cut if it is still going out).
    QPointer<QNetworkReply> postFile(const std::string& url, const std::optional<std::string>& bearer,
                                     const std::string& contentType, const std::string& file,
                                     std::function<void(HttpGetResult)> done,
                                     std::function<void(qint64 sent, qint64 total)> progress = {});

private:
    QNetworkRequest request(const std::string& url, const std::optional<std::string>& bearer,
                            std::chrono::milliseconds transferTimeout) const;
    QPointer<QNetworkReply> track(QNetworkReply* reply, std::function<void(HttpGetResult)> done,
                                  std::chrono::milliseconds transferTimeout, std::uint64_t maxBodyBytes,
                                  bool bodyToFile = false);

    // A gzip-coded body of `reply`, arrived whole in `coded`, unpacked on a
    // worker; `done` hears `result` with the unpacked file (or the failure)
    // on the GUI thread, unless the reply was aborted meanwhile. The reply
    // is deleted then.
    void unpackOffThread(QNetworkReply* reply, std::shared_ptr<ReplyBodyFile> coded, std::uint64_t cap,
                         HttpGetResult result, std::function<void(HttpGetResult)> done);

    QNetworkAccessManager* manager_;
    QThreadPool* unpackers_;
    std::uint64_t maxBodyBytes_;
    std::chrono::milliseconds transferTimeout_;
};

}  // namespace tovel::editor
