#include "apps/usd_editor/model/refresh/http_get.hpp"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "client/server_urls.hpp"

namespace tovel::editor {
namespace {

// Set on a reply its owner aborts: Qt reports a transfer time-out with the
// same cancellation error, and that one must reach the caller.
constexpr char kAbortedByOwner[] = "tovelAbortedByOwner";

bool loopbackHost(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

}  // namespace

bool bearerAllowed(const std::string& serverURL, const std::string& url) {
    if (!vorn_request_url_is_same_origin(serverURL, url)) return false;
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid()) return false;
    return parsed.scheme().toLower() == QStringLiteral("https") || loopbackHost(parsed.host());
}

HttpGetter::HttpGetter(std::uint64_t maxBodyBytes, std::chrono::milliseconds transferTimeout, QObject* parent)
    : QObject(parent),
      manager_(new QNetworkAccessManager(this)),
      maxBodyBytes_(maxBodyBytes),
      transferTimeout_(transferTimeout) {}

QPointer<QNetworkReply> HttpGetter::get(const std::string& url, const std::optional<std::string>& bearer,
                                        std::function<void(HttpGetResult)> done,
                                        const std::vector<std::pair<std::string, std::string>>& headers,
                                        std::optional<std::chrono::milliseconds> transferTimeout) {
    return send(url, bearer, std::nullopt, std::move(done), headers, transferTimeout.value_or(transferTimeout_));
}

QPointer<QNetworkReply> HttpGetter::post(const std::string& url, const std::optional<std::string>& bearer,
                                         const std::string& jsonBody, std::function<void(HttpGetResult)> done) {
    return send(url, bearer, jsonBody, std::move(done), {}, transferTimeout_);
}

QPointer<QNetworkReply> HttpGetter::send(const std::string& url, const std::optional<std::string>& bearer,
                                         const std::optional<std::string>& jsonBody,
                                         std::function<void(HttpGetResult)> done,
                                         const std::vector<std::pair<std::string, std::string>>& headers,
                                         std::chrono::milliseconds transferTimeout) {
    QNetworkRequest request{QUrl(QString::fromStdString(url))};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(static_cast<int>(transferTimeout.count()));
    if (bearer) request.setRawHeader("Authorization", QByteArray("Bearer ") + QByteArray::fromStdString(*bearer));
    for (const auto& [name, value] : headers) {
        request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    }
    QNetworkReply* reply = nullptr;
    if (jsonBody) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        reply = manager_->post(request, QByteArray::fromStdString(*jsonBody));
    } else {
        reply = manager_->get(request);
    }
    auto received = std::make_shared<std::string>();
    auto overCap = std::make_shared<bool>(false);
    const std::uint64_t cap = maxBodyBytes_;
    connect(reply, &QNetworkReply::readyRead, reply, [reply, received, overCap, cap] {
        if (*overCap) return;
        const QByteArray chunk = reply->readAll();
        if (received->size() + static_cast<std::uint64_t>(chunk.size()) > cap) {
            *overCap = true;
            received->clear();
            reply->abort();
            return;
        }
        received->append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
    });
    connect(reply, &QNetworkReply::finished, reply, [reply, received, overCap, done = std::move(done)] {
        reply->deleteLater();
        HttpGetResult result;
        result.overCap = *overCap;
        if (!*overCap) {
            const QByteArray rest = reply->readAll();
            received->append(rest.constData(), static_cast<std::size_t>(rest.size()));
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        result.status = status.isValid() ? status.toInt() : 0;
        if (result.overCap) {
            done(std::move(result));
            return;
        }
        if (reply->property(kAbortedByOwner).toBool()) return;
        if (result.status == 0) {
            result.failure = reply->error() == QNetworkReply::OperationCanceledError
                                 ? std::string("The request timed out.")
                                 : reply->errorString().toStdString();
            done(std::move(result));
            return;
        }
        result.body = std::move(*received);
        result.etag = reply->rawHeader("ETag").toStdString();
        done(std::move(result));
    });
    return reply;
}

void HttpGetter::abort(const QPointer<QNetworkReply>& reply) {
    if (!reply) return;
    reply->setProperty(kAbortedByOwner, true);
    reply->abort();
}

}  // namespace tovel::editor
