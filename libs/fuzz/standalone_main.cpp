// The driver of a fuzz target in a build without libFuzzer: runs each file
// named on the command line through the target once, or, with no arguments,
// every seed the target makes, each of which must decode without error
// unless the target says otherwise.

#include "libs/fuzz/fuzz_target.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

void run(const std::vector<std::byte>& input) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

}  // namespace

int main(int argc, char** argv) {
    LLVMFuzzerInitialize(&argc, &argv);
    if (argc <= 1) {
        tovel::fuzz::seeds_must_decode = true;
        const tovel::fuzz::Seeds seeds = tovel::fuzz::seeds();
        for (const auto& seed : seeds) {
            run(seed);
        }
        std::printf("ran %zu seeds\n", seeds.size());
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        const std::vector<char> chars{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::vector<std::byte> bytes(chars.size());
        for (std::size_t k = 0; k < chars.size(); ++k) bytes[k] = static_cast<std::byte>(chars[k]);
        run(bytes);
    }
    return 0;
}
