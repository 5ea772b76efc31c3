#pragma once

// Seeds of the USD fuzz targets: the files of the sample corpus's cases (the
// folder named by TOVEL_USD_CORPUS, else the one the build found), none when
// the corpus is absent. The corpus holds broken files on purpose, so these
// seeds need not decode.

#include "libs/fuzz/fuzz_target.hpp"

namespace tovel::usd::fuzz {

[[nodiscard]] inline tovel::fuzz::Seeds corpus_seeds(std::initializer_list<std::string_view> extensions,
                                                     std::uintmax_t max_size) {
    tovel::fuzz::seeds_must_decode = false;
    const auto corpus = tovel::fuzz::folder_from_environment("TOVEL_USD_CORPUS", TOVEL_USD_CORPUS_DEFAULT);
    return tovel::fuzz::files_under(corpus / "cases", extensions, max_size);
}

}  // namespace tovel::usd::fuzz
