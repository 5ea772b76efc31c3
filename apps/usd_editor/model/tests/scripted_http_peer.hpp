#pragma once

// An HTTP/1.1 peer on 127.0.0.1 that answers every request with the next
// reply the test queued, in order, and holds a request while none is queued.
// Each request is recorded with its target and headers, so a test sees what
// went on the wire and when it arrived.

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include "apps/usd_editor/model/tests/http_request_buffer.hpp"

namespace tovel::editor {

struct PeerRequest {
    std::string method;
    std::string target;                         // path and query as sent
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
    bool has(const std::string& name) const { return headers.count(name) != 0; }
};

struct PeerReply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
};

class ScriptedHttpPeer : public QObject {
public:
    ScriptedHttpPeer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    while (std::optional<BufferedHttpRequest> received = takeBufferedHttpRequest(*buffer)) {
                        PeerRequest request;
                        const QList<QByteArray> first = received->line.split(' ');
                        request.method = first.value(0).toStdString();
                        request.target = first.value(1).toStdString();
                        request.headers = std::move(received->headers);
                        request.body = received->body.toStdString();
                        requests.push_back(std::move(request));
                        waiting_.push_back(socket);
                        answerWaiting();
                    }
                });
            }
        });
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()); }
    int port() const { return server_.serverPort(); }
    void queue(PeerReply reply) {
        replies_.push_back(std::move(reply));
        answerWaiting();
    }
    void queueJson(std::string body) { queue(PeerReply{200, "application/json", std::move(body)}); }
    // Closes the listening socket and every connection (a server gone).
    void close() {
        server_.close();
        for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) socket->abort();
    }

    std::vector<PeerRequest> requests;

private:
    void answerWaiting() {
        while (!waiting_.empty() && !replies_.empty()) {
            QPointer<QTcpSocket> socket = waiting_.front();
            waiting_.pop_front();
            const PeerReply reply = replies_.front();
            replies_.pop_front();
            if (!socket) continue;
            socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nContent-Type: " +
                          QByteArray::fromStdString(reply.contentType) + "\r\nContent-Length: " +
                          QByteArray::number(static_cast<qsizetype>(reply.body.size())) + "\r\n\r\n" +
                          QByteArray::fromStdString(reply.body));
        }
    }

    QTcpServer server_;
    std::deque<QPointer<QTcpSocket>> waiting_;
    std::deque<PeerReply> replies_;
};

}  // namespace tovel::editor
