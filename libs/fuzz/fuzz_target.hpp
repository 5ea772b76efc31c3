#pragma once

// What every fuzz target of the tree is made of, and the helpers they share.
//
// A fuzz target is one source file in a module's fuzz/ folder that defines
//
//   extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
//   std::vector<std::vector<std::byte>> tovel::fuzz::seeds();
//
// The first hands one input to the decoder under test. It swallows only the
// error the decoder documents (through `accept_documented_errors`); any other
// exception escapes and is reported as a crash, as are sanitizer findings,
// leaks and timeouts. The second returns valid inputs made by the project's
// own encoders (or read from a sample corpus), from which the fuzzer mutates.
//
// Built with -DTOVEL_FUZZ=ON (clang), the target is a libFuzzer binary; with
// TOVEL_FUZZ_WRITE_SEEDS=<dir> in the environment it writes its seeds there
// and exits instead. In an ordinary build the same file links a small driver
// that runs the seeds (or the files named on its command line) once, so the
// targets keep compiling and their seeds keep decoding.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace tovel::fuzz {

using Seeds = std::vector<std::vector<std::byte>>;

// Defined by each target.
[[nodiscard]] Seeds seeds();

[[nodiscard]] inline std::span<const std::byte> bytes_of(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const std::byte*>(data), size};
}

[[nodiscard]] inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

[[nodiscard]] inline std::vector<std::byte> bytes_of(std::string_view text) {
    const auto* first = reinterpret_cast<const std::byte*>(text.data());
    return {first, first + text.size()};
}

// Set by the ordinary driver before it asks for a target's seeds, which must
// then decode without any error at all. A target whose seeds include inputs
// the decoder must refuse (a sample corpus's broken files) clears it.
inline bool seeds_must_decode = false;

// Runs `decode`; std::runtime_error (what the decoders of this tree document)
// is a refusal and fine, anything else propagates and fails the run.
template <class Decode>
void accept_documented_errors(Decode&& decode) {
    try {
        decode();
    } catch (const std::runtime_error&) {
        if (seeds_must_decode) {
            throw;
        }
    }
}

// A property every accepted input must keep; when it does not, the run stops
// as a crash with `what` in the log.
inline void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz property broken: %s\n", what);
        std::abort();
    }
}

// Targets that cover several decoders of one family take the first byte as
// the choice of decoder and the rest as its input; `tagged` builds such a seed.
[[nodiscard]] inline std::vector<std::byte> tagged(std::uint8_t choice, std::span<const std::byte> input) {
    std::vector<std::byte> out;
    out.reserve(input.size() + 1);
    out.push_back(static_cast<std::byte>(choice));
    out.insert(out.end(), input.begin(), input.end());
    return out;
}

// One decoder of such a family.
using Decoder = void (*)(std::span<const std::byte>);

// Runs the decoder the first byte chooses on the remaining bytes, accepting
// only documented errors.
template <std::size_t N>
void run_chosen(const Decoder (&decoders)[N], const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return;
    }
    const Decoder decode = decoders[data[0] % N];
    accept_documented_errors([&] { decode(bytes_of(data + 1, size - 1)); });
}

// The bytes of every regular file under `folder` whose name ends with one of
// `extensions` and that is at most `max_size` bytes; nothing when the folder
// is missing. Sorted by path, so the seeds are the same on every run.
[[nodiscard]] Seeds files_under(const std::filesystem::path& folder, std::initializer_list<std::string_view> extensions,
                                std::uintmax_t max_size);

// The folder named by the environment variable `variable` when it is set and
// not empty, else `fallback`.
[[nodiscard]] std::filesystem::path folder_from_environment(const char* variable, const std::filesystem::path& fallback);

}  // namespace tovel::fuzz
