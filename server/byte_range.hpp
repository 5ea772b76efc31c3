#pragma once

// The one byte range a content request may ask for ("Range: bytes=...").

#include <cstdint>
#include <string_view>

namespace tovel::server {

struct ByteRangeRequest {
    enum class Kind {
        whole,          // no range asked for, or several (answered with the whole body)
        range,          // one satisfiable range: offset and length are set
        unsatisfiable,  // answered with 416 and "bytes */<size>"
    };
    Kind kind = Kind::whole;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// `header` is the Range header's value (empty when there is none). A last
// position past the end is cut to the end; a first position at or past the
// end, an empty suffix, or a range that does not read is unsatisfiable.
[[nodiscard]] ByteRangeRequest read_byte_range(std::string_view header, std::uint64_t size);

}  // namespace tovel::server
