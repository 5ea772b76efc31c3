#pragma once

#include <string_view>

namespace tovel::client {

// Writes `text`, a line feed, and flushes: whoever reads the program's output
// waits for each line as it is answered, so no line may sit in a buffer.
void write_stdout_line(std::string_view text);

}  // namespace tovel::client
