/*
 * Sends each command as one request and judges the answer in a fixed order: reply failure, HTTP
 * status, JSON parsing, the "accepted" flag, then the command's own result. The first check that
 * fails ends the handling with a "failed" status, so only an accepted reply reaches the clipboard.
 * The command name travels with the callback, because answers to several requests may cross.
 */
#include "apps/usd_editor/model/integrations/runtime_debugger.hpp"

#include <nlohmann/json.hpp>

namespace tovel::editor {

void RuntimeDebugger::runtimeDebugCommand(const std::string& command, bool readOnly) {
    // The flag chooses only the endpoint; what goes into the body depends on the command alone.
    const auto url =
        services_.addresses.projectServerAPIURL(readOnly ? "/api/runtime-query" : "/api/runtime-control");
    if (!url) {
        services_.setStatus("Runtime debugger requires a connected Vorn project server");
        return;
    }
    services_.setStatus("Runtime " + command + "\u2026");
    nlohmann::ordered_json body{{"kind", command}};
    if (command == "query") {
        const std::string path = services_.primaryPath();
        // With nothing selected the query asks for the prefix "/World".
        body["pathPrefix"] = path.empty() ? std::string("/World") : path;
        body["includeDisabled"] = true;
    }
    if (command == "step") body["steps"] = 1;
    std::weak_ptr<bool> alive = alive_;
    services_.http.post(*url, services_.bearer(*url), body.dump(), [this, alive, command](HttpGetResult result) {
        if (!alive.expired()) answered(command, result);
    });
}

void RuntimeDebugger::answered(const std::string& command, const HttpGetResult& result) {
    const auto fail = [&](const std::string& why) { services_.setStatus("Runtime " + command + " failed: " + why); };
    if (const auto failure = services_.replyFailure(result)) return fail(failure->what());
    if (result.status < 200 || result.status > 299) return fail("Runtime debugger request failed");
    nlohmann::json reply;
    try {
        reply = nlohmann::json::parse(result.body);
    } catch (const std::exception& error) {
        return fail(error.what());
    }
    // Only a JSON true counts: 1, "true" or a missing key is a rejection. The object test comes
    // first, so the lookups after it never run on an array or a number.
    const bool accepted = reply.is_object() && reply.contains("accepted") && reply["accepted"].is_boolean() &&
                          reply["accepted"].get<bool>();
    if (!accepted) {
        if (reply.is_object() && reply.contains("message") && reply["message"].is_string()) {
            return fail(reply["message"].get<std::string>());
        }
        return fail("Runtime rejected the request");
    }
    const auto text = [&](const char* key) -> std::optional<std::string> {
        // The key is tested before [] is used, since [] on a non-const JSON object adds a null
        // under a missing key.
        if (!reply.contains(key) || !reply[key].is_string()) return std::nullopt;
        return reply[key].get<std::string>();
    };
    if (command == "capture") {
        // An accepted capture without a link is no failure; it falls through to the message status
        // at the end.
        if (const auto link = text("deepLink"); link && !link->empty()) {
            services_.copyText(*link);
            services_.setStatus("Runtime capsule captured; deep link copied");
            return;
        }
    } else if (command == "query") {
        // Keys sorted (the object's own order), bad UTF-8 replaced, not refused.
        services_.copyText(reply.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
        services_.setStatus("Runtime state copied");
        return;
    }
    services_.setStatus(text("message").value_or("Runtime " + command + " completed"));
}

}  // namespace tovel::editor
