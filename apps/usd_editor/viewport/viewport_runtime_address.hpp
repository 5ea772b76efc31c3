#pragma once

// Where the out-of-process viewport runtime is told to listen. The
// configured address stands, except that port 0 ("--viewport-address
// 127.0.0.1:0", the default) asks for a free loopback port at each launch:
// a fixed port would make a second editor on the machine collide with the
// first (the runtime refuses a port in use). The port chosen is handed to
// the runtime and to its client alike.

#include <optional>
#include <string>

namespace tovel::editor {

// None when port 0 is asked for and no free port can be found.
[[nodiscard]] std::optional<std::string> viewportRuntimeAddress(const std::string& configured);

}  // namespace tovel::editor
