#pragma once

// The one way both programs hand a link to the desktop: $VORN_BROWSER when
// it is set and not empty (a user's choice, and how tests stand in for the
// desktop), else xdg-open. The link is the child's only argument and no
// shell sees it, so nothing in the link can become a command.

#include <string>

namespace tovel::runtime {

// Starts the opener on `url` and returns at once; the child is reaped by a
// later call. False when the opener cannot start (the desktop's answer to
// the link itself is not waited for).
bool open_url_in_browser(const std::string& url);

}  // namespace tovel::runtime
