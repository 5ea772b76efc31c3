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
//   0 after a "close" line or a failed write (whatever the final status), or
//     when the input ended and the call finished OK;
//   1 when the input ended (or the server ended the stream) and the call
//     finished with an error, after writing "StreamViewport failed: <message>"
//     and a line feed to `err`.
// Lines that are empty, malformed or unknown are dropped without a word.
// `input_fd` stays open; it is read by the calling thread, `out` is written by
// the stream's reader thread only and `err` by the calling thread only.
[[nodiscard]] int run_viewport_stream_client(const std::string& address, int input_fd, std::FILE* out,
                                             std::FILE* err);

}  // namespace tovel::client
