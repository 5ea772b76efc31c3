#pragma once

// The runtime debugger's commands: one JSON request each to the project
// server, which hands it to the runtime that plays the open scene. "query"
// and "capture" read (the query endpoint), the others control it (pause,
// step, resume, record, off). An accepted query's reply goes to the
// clipboard whole, a capture's deep link likewise; everything else is told
// in the status line. Several commands may be in flight; the last answer
// wins the status. GUI thread only.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "apps/usd_editor/model/refresh/http_get.hpp"
#include "apps/usd_editor/model/refresh/project_server_addresses.hpp"

namespace tovel::editor {

class RuntimeDebugger {
public:
    struct Services {
        HttpGetter& http;
        const ProjectServerAddresses& addresses;
        std::function<std::optional<std::string>(const std::string& url)> bearer;
        // The failure a reply stands for (its connection issue published), or null.
        std::function<std::shared_ptr<const std::exception>(const HttpGetResult&)> replyFailure;
        // The selection's primary path ("" when nothing is selected).
        std::function<std::string()> primaryPath;
        std::function<void(const std::string& text)> copyText;
        std::function<void(const std::string& text)> setStatus;
    };

    explicit RuntimeDebugger(Services services) : services_(std::move(services)) {}

    void runtimeDebugCommand(const std::string& command, bool readOnly);

private:
    void answered(const std::string& command, const HttpGetResult& result);

    Services services_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tovel::editor
