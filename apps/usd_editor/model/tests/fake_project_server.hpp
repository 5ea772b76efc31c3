#pragma once

// A project server stand-in on 127.0.0.1 that records each POST and answers
// only when the test says so, so a test decides what is on the wire when.

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QTcpServer>
#include <QTcpSocket>

#include "apps/usd_editor/model/tests/http_request_buffer.hpp"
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
                auto lastLine = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket, lastLine] {
                    std::erase_if(waiting_, [socket](const auto& entry) { return entry.first == socket; });
                    hungUp.push_back(*lastLine);
                });
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, lastLine] {
                    buffer->append(socket->readAll());
                    while (std::optional<BufferedHttpRequest> request = takeBufferedHttpRequest(*buffer)) {
                        const QByteArray& line = request->line;
                        *lastLine = line;
                        heads.push_back(request->head);
                        if (line.startsWith("GET") && holdGets) {
                            waiting_.push_back({socket, line});
                        } else if (line.startsWith("POST")) {
                            raw.push_back(request->body);
                            // An upload's body is not JSON: it is kept raw only.
                            bodies.push_back(Json::parse(raw.back().toStdString(), nullptr, false));
                            waiting_.push_back({socket, line});
                        } else {
                            // Refreshes the model starts meanwhile: nothing to tell.
                            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                        }
                    }
                });
            }
        });
    }
    ~FakeProjectServer() override {
        // The sockets go with the listener, after this object's lists: their
        // hang-ups must not reach those lists any more.
        for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) QObject::disconnect(socket, nullptr, this, nullptr);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()); }
    // Answers the oldest request still waiting.
    void answer(const std::string& json) {
        QTcpSocket* socket = waiting_.front().first;
        waiting_.pop_front();
        reply(socket, json);
    }
    // Answers the newest request still waiting.
    void answerNewest(const std::string& json) {
        QTcpSocket* socket = waiting_.back().first;
        waiting_.pop_back();
        reply(socket, json);
    }
    // Whether a request whose request line starts with `line` waits.
    bool waitingFor(const QByteArray& line) const {
        return std::any_of(waiting_.begin(), waiting_.end(),
                           [&line](const auto& entry) { return entry.second.startsWith(line); });
    }
    // Answers the oldest such request, `headers` ("Name: value\r\n" lines) added.
    void answerRequest(const QByteArray& line, const std::string& json, const std::string& headers = "",
                       int status = 200) {
        const auto found = std::find_if(waiting_.begin(), waiting_.end(),
                                        [&line](const auto& entry) { return entry.second.startsWith(line); });
        QTcpSocket* socket = found->first;
        waiting_.erase(found);
        reply(socket, json, headers, status);
    }
    std::size_t waiting() const { return waiting_.size(); }
    std::vector<Json> bodies;  // discarded values for bodies that are not JSON
    std::vector<QByteArray> raw;
    // Every request's head (request line and headers), in arrival order.
    std::vector<QByteArray> heads;
    // The last request line of each connection the client closed.
    std::vector<QByteArray> hungUp;
    bool hungUpAfter(const QByteArray& line) const {
        return std::any_of(hungUp.begin(), hungUp.end(), [&line](const QByteArray& last) { return last.startsWith(line); });
    }
    // How many requests so far had a request line starting with `line`.
    std::size_t requestsStartingWith(const QByteArray& line) const {
        return static_cast<std::size_t>(
            std::count_if(heads.begin(), heads.end(), [&line](const QByteArray& head) { return head.startsWith(line); }));
    }
    // GETs wait for an answer too (in the same queue as POSTs).
    bool holdGets = false;

private:
    static void reply(QTcpSocket* socket, const std::string& json, const std::string& headers = "", int status = 200) {
        socket->write(QByteArray("HTTP/1.1 ") + QByteArray::number(status) + (status == 200 ? " OK" : " Failed") +
                      "\r\nContent-Type: application/json\r\n" +
                      QByteArray::fromStdString(headers) + "Content-Length: " +
                      QByteArray::number(static_cast<qsizetype>(json.size())) + "\r\n\r\n" +
                      QByteArray::fromStdString(json));
    }

    QTcpServer server_;
    // Each waiting request with its request line.
    std::deque<std::pair<QTcpSocket*, QByteArray>> waiting_;
};

}  // namespace tovel::editor
