#pragma once

// A project server stand-in on 127.0.0.1 that records each POST and answers
// only when the test says so, so a test decides what is on the wire when.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <QTcpServer>
#include <QTcpSocket>

#include "apps/usd_editor/records/json_fields.hpp"

namespace tovel::editor {

// One HTTP/1.1 request per connection is enough for these tests: Qt opens
// more connections while a reply is held.
class FakeProjectServer : public QObject {
public:
    FakeProjectServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    for (;;) {
                        const qsizetype end = buffer->indexOf("\r\n\r\n");
                        if (end < 0) return;
                        const QByteArray head = buffer->left(end).toLower();
                        const qsizetype at = head.indexOf("content-length:");
                        const qsizetype length =
                            at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                        if (buffer->size() < end + 4 + length) return;
                        const QByteArray line = buffer->left(buffer->indexOf("\r\n"));
                        heads.push_back(buffer->left(end));
                        if (line.startsWith("GET") && holdGets) {
                            waiting_.push_back(socket);
                        } else if (line.startsWith("POST")) {
                            raw.push_back(buffer->mid(end + 4, length));
                            // An upload's body is not JSON: it is kept raw only.
                            bodies.push_back(Json::parse(raw.back().toStdString(), nullptr, false));
                            waiting_.push_back(socket);
                        } else {
                            // Refreshes the model starts meanwhile: nothing to tell.
                            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                        }
                        buffer->remove(0, end + 4 + length);
                    }
                });
            }
        });
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()); }
    // Answers the oldest request still waiting.
    void answer(const std::string& json) {
        QTcpSocket* socket = waiting_.front();
        waiting_.pop_front();
        reply(socket, json);
    }
    // Answers the newest request still waiting.
    void answerNewest(const std::string& json) {
        QTcpSocket* socket = waiting_.back();
        waiting_.pop_back();
        reply(socket, json);
    }
    std::size_t waiting() const { return waiting_.size(); }
    std::vector<Json> bodies;  // discarded values for bodies that are not JSON
    std::vector<QByteArray> raw;
    // Every request's head (request line and headers), in arrival order.
    std::vector<QByteArray> heads;
    // GETs wait for an answer too (in the same queue as POSTs).
    bool holdGets = false;

private:
    static void reply(QTcpSocket* socket, const std::string& json) {
        socket->write(QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: ") +
                      QByteArray::number(static_cast<qsizetype>(json.size())) + "\r\n\r\n" +
                      QByteArray::fromStdString(json));
    }

    QTcpServer server_;
    std::deque<QTcpSocket*> waiting_;
};

}  // namespace tovel::editor
