#pragma once

// A stage reply's body as it came, gzip-coded, unpacked into another file.
// Qt unpacks a coded body on the thread its reply lives on, the window's,
// and a stage of real size is over a hundred megabytes of JSON: the getter
// asks for the coding itself so the body arrives as it was sent, and
// unpacks it here on a worker.

#include <cstdint>
#include <string>

#include "apps/usd_editor/model/refresh/http_get.hpp"

namespace tovel::editor {

struct GunzippedBody {
    // "" when the whole body unpacked into `plain`.
    std::string failure;
    // The unpacked body passed `cap` bytes; it was not unpacked further.
    bool overCap = false;
    // The unpacked bytes written.
    std::uint64_t bytes = 0;
};

// Unpacks every gzip member of the file at `codedPath` into `plain`
// (finished, on success), at most `cap` bytes of it. A body that is not
// gzip, breaks off or carries bytes after its last member fails.
GunzippedBody gunzipFile(const std::string& codedPath, ReplyBodyFile& plain, std::uint64_t cap);

}  // namespace tovel::editor
