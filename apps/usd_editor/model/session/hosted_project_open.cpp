#include "apps/usd_editor/model/session/hosted_project_open.hpp"

#include <nlohmann/json.hpp>

namespace tovel::editor {

std::string hostedProjectOpenBody(const std::string& path, const std::string& activeLayer,
                                  const std::string& stageETag, std::uint64_t revision) {
    nlohmann::ordered_json body;
    body["path"] = path;
    body["activeLayer"] = activeLayer;
    // The stage comes from the cache or from the refresh, never inline.
    body["includeStage"] = false;
    body["stageETag"] = stageETag;
    body["revision"] = revision;
    return body.dump();
}

std::optional<RemoteStageResponse> primedStageForOpen(const HostedProjectOperationResponse& reply,
                                                      const std::optional<CachedRemoteStage>& held) {
    if (reply.stageEnvelope) return reply.stageEnvelope;
    if (!reply.stageNotModified.value_or(false)) return std::nullopt;
    const std::string tag = reply.stageETag.value_or("");
    // A confirmation without a tag, or of another tag, says nothing about
    // the stage held here.
    if (tag.empty() || !held || held->etag != tag) return std::nullopt;
    // The tag names the bytes of the server's report: the stage held is the
    // one this run of the server reported, whichever run it came from.
    RemoteStageResponse confirmed = held->envelope;
    confirmed.epoch = reply.stageEpoch.value_or("");
    return confirmed;
}

}  // namespace tovel::editor
