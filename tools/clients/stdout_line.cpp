#include "tools/clients/stdout_line.hpp"

#include <cstdio>

namespace tovel::client {

void write_stdout_line(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace tovel::client
