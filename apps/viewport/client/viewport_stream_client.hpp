#pragma once

// The bridge of tovel_viewport_client: one StreamViewport call held for the
// program's whole life. Every accepted command line read from the input
// becomes one event on the stream; every message the server sends becomes one
// JSON line on `out`, flushed at once.

#include <cstdio>
#include <string>

namespace tovel::client {

// Connects to `address` (plain text, no deadline) and runs until the input
// ends, a "close" line was sent, a write fails or the server ends the stream;
// returns the exit status:
//   0 after a "close" line (whatever the final status), or when the call
//     finished OK;
//   1 when the call finished with an error after anything but a "close" line
//     (end of input, the server ending the stream, a failed write), after
//     writing "StreamViewport failed: <message>" and a line feed to `err`.
// Lines that are empty, malformed or unknown are dropped without a word.
// `input_fd` stays open; it is read by the calling thread, `out` is written by
// the stream's reader thread only and `err` by the calling thread only.
[[nodiscard]] int run_viewport_stream_client(const std::string& address, int input_fd, std::FILE* out,
                                             std::FILE* err);

}  // namespace tovel::client
