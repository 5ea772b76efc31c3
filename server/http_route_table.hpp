#pragma once

// cpp-httplib's server used as the route table: the route files register on
// it as they always have, and the front end runs one complete request at a
// time through its own processing (statuses, bodies, headers and the error
// handler stay cpp-httplib's).
//
// Trap: cpp-httplib streams a content provider's body only while the server
// "is running", which it otherwise is only inside its own accept loop. So the
// loop runs, on one end of a socket pair that never becomes readable and with
// no thread pool: it accepts nothing and opens no port.
//
// Replies are coded by the table (reply_coding.hpp), never by cpp-httplib:
// the client's Accept-Encoding is taken off each request before cpp-httplib
// reads it.

#include <httplib.h>

#include <atomic>
#include <thread>

namespace tovel::server {

class RouteTable : public httplib::Server {
public:
    RouteTable();
    ~RouteTable() override;
    RouteTable(const RouteTable&) = delete;
    RouteTable& operator=(const RouteTable&) = delete;

    // Processes the one request the stream holds and writes the response
    // into it; false when writing failed.
    bool answer(httplib::Stream& stream, bool close_connection, bool& connection_closed);

    // Throws std::runtime_error when the loop cannot be set up.
    void run_without_listening();
    // Ends the loop; idempotent.
    void end();

private:
    std::thread loop_;
    std::atomic<bool> loop_done_{false};
    int wake_fd_ = -1;
};

}  // namespace tovel::server
