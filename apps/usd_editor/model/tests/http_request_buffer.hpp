#pragma once

// The request parser of the tests' HTTP stand-ins: bytes arrive split
// anywhere, and a request is taken off the front of its connection's buffer
// only once its head and its whole Content-Length body are there.

#include <map>
#include <optional>
#include <string>

#include <QByteArray>
#include <QList>

namespace tovel::editor {

struct BufferedHttpRequest {
    QByteArray line;                             // the request line, e.g. "GET /api/stage HTTP/1.1"
    QByteArray head;                             // request line and headers, without the blank line
    std::map<std::string, std::string> headers;  // names lower-cased, values trimmed
    QByteArray body;
};

// The first whole request in `buffer`, removed from it; none while the head
// or the body is still short (the buffer is left as it is).
inline std::optional<BufferedHttpRequest> takeBufferedHttpRequest(QByteArray& buffer) {
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return std::nullopt;
    BufferedHttpRequest request;
    request.head = buffer.left(end);
    const QList<QByteArray> lines = request.head.split('\n');
    request.line = lines.front().trimmed();
    qsizetype length = 0;
    for (qsizetype at = 1; at < lines.size(); ++at) {
        const qsizetype colon = lines[at].indexOf(':');
        if (colon < 0) continue;
        const std::string name = lines[at].left(colon).trimmed().toLower().toStdString();
        const QByteArray value = lines[at].mid(colon + 1).trimmed();
        request.headers[name] = value.toStdString();
        if (name == "content-length") length = value.toLongLong();
    }
    if (buffer.size() < end + 4 + length) return std::nullopt;
    request.body = buffer.mid(end + 4, length);
    buffer.remove(0, end + 4 + length);
    return request;
}

}  // namespace tovel::editor
