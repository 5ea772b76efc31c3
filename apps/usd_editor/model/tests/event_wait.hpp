#pragma once

// Waiting in tests without a timing margin: the GUI thread's events run until
// a condition holds. Some conditions are files a helper writes, which post no
// event, so the condition is looked at again at least every 10 ms.

#include <fstream>
#include <string>
#include <vector>

#include <QEventLoop>
#include <QTimer>

namespace tovel::editor {

template <class Condition>
void waitUntil(Condition condition) {
    while (!condition()) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// The lines of a stand-in's record file that begin with `prefix`, without it.
inline std::vector<std::string> recordedLines(const std::string& file, const std::string& prefix) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
    }
    return lines;
}

}  // namespace tovel::editor
