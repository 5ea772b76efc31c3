#pragma once

// A frame as the editor reads it: the shared-memory object a `frame` message
// names ("/tovel-viewport-<surface id>"), mapped read-only and copied, rows
// top first with bytes per row = width x 4 rounded up to 16, pixels BGRA.

#include <cstdint>
#include <optional>
#include <vector>

namespace tovel::viewport::test {

struct Bgra {
    int b = 0, g = 0, r = 0;
    bool operator==(const Bgra&) const = default;
};

class SharedFrame {
public:
    // None when the object does not exist (any more) or is smaller than the size.
    static std::optional<SharedFrame> read(std::uint64_t surface_id, int width, int height);
    [[nodiscard]] Bgra pixel(int x, int y) const;

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t row_ = 0;
};

} // namespace tovel::viewport::test
