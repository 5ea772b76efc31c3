#pragma once

// Small builders shared by the client tests: table notation for lines and
// argument lists, number lists as text, and server acks.

#include "protocol/tovel_runtime.pb.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

namespace tovel::client::testing {

// A protocol line written with "|" for TAB, so that tables stay readable.
inline std::string tabs(std::string line) {
    for (char& c : line) {
        if (c == '|') c = '\t';
    }
    return line;
}

// Arguments written space-separated; "_" stands for an empty argument.
inline std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        out.push_back(word == "_" ? std::string() : word);
        start = end + 1;
    }
    return out;
}

// "[1,0.5,2]": the shortest text that reads back as each value.
inline std::string numbers_text(const std::vector<double>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ',';
        char digits[32];
        out.append(digits, std::to_chars(digits, digits + sizeof digits, values[i]).ptr);
    }
    return out + "]";
}

inline protocol::v1::RuntimeAck ack(bool accepted, std::uint64_t revision, const std::string& message) {
    protocol::v1::RuntimeAck reply;
    reply.set_accepted(accepted);
    reply.set_revision(revision);
    reply.set_message(message);
    return reply;
}

}  // namespace tovel::client::testing
