#pragma once

// The one way both programs hand a link to the desktop: $VORN_BROWSER when
// it is set and not empty (a user's choice, and how tests stand in for the
// desktop), else xdg-open. The link is the child's only argument and no
// shell sees it, so nothing in the link can become a command. Without a
// chosen opener, a link of a scheme other than http, https and file is
// refused unless the desktop has an application for it (xdg-mime's default
// for x-scheme-handler/<scheme>): xdg-open would start and then fail, or
// hand it to a browser that cannot show it.

#include <string>

namespace tovel::runtime {

// Starts the opener on `url` and returns without waiting for it (only the
// xdg-mime question of another scheme is waited for); the child is reaped by
// a later call. False when the opener cannot start or no application takes
// the link (the desktop's answer to the link itself is not waited for).
bool open_url_in_browser(const std::string& url);

}  // namespace tovel::runtime
