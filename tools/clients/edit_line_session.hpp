#pragma once

// The edit client's line session: one live authoring connection and one reply
// line per command line. The editor writes TAB-separated command lines (see
// edit_line_parsers.hpp for their forms) and reads one JSON reply per line
// (edit_result_json.hpp). A line that does not parse is answered as refused
// and never reaches the server; a call that fails is answered with the
// transport's error; either way the session goes on with the next line.
//
// Typical use, one line at a time on one thread:
//   EditLineSession session(address, author, workspace, scope);
//   while (read(line)) {
//       if (auto reply = session.submit_line(line); !reply.empty()) print(reply);
//       if (session.quit_requested()) break;
//   }

#include "client/transport/authoring_calls.hpp"
#include "client/transport/edit_operations.hpp"

#include <string>
#include <string_view>

namespace tovel::client {

class EditLineSession {
public:
    // Starts connecting to `address` in the background; does not wait.
    EditLineSession(std::string address, std::string author, std::string workspace, transport::AuthoringScope scope);

    // Handles one line (without its line end) and returns the reply line, or an
    // empty text when nothing is to be printed (an empty line, "quit"). Blocks
    // until the server has answered; "ping" waits at most 3 seconds for the
    // connection and sends nothing.
    [[nodiscard]] std::string submit_line(std::string_view line);

    // Set by the line "quit"; stays set.
    [[nodiscard]] bool quit_requested() const { return quit_; }

private:
    std::string address_;
    std::string author_;
    std::string workspace_;
    transport::AuthoringScope scope_;
    transport::ComponentEditSession live_session_;
    bool quit_ = false;
};

}  // namespace tovel::client
