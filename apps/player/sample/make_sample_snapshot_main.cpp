// tovel_player_sample_snapshot <output file>: writes the sample scene's
// cooked snapshot. Prints one JSON line and exits non-zero on failure.

#include "apps/player/sample/hello_world_sample.hpp"
#include "libs/base/atomic_file.hpp"
#include "libs/base/json_escape.hpp"

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("{\"error\":\"usage: tovel_player_sample_snapshot <output file>\"}\n", stdout);
        return 2;
    }
    const auto bytes = tovel::runtime::hello_world_sample_snapshot_bytes();
    if (!tovel::write_file_atomically(argv[1], bytes).ok()) {
        std::printf("{\"error\":\"could not write %s\"}\n", tovel::json_escape(argv[1]).c_str());
        return 1;
    }
    return 0;
}
