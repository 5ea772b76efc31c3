/*
 * Turns three server replies into structs and back, and derives usable values from the raw
 * optional fields of a preview. Decoding stores retry delay, colour and aspect as received; the
 * limits are applied when a caller asks through the accessors, which leave the struct unchanged.
 * Each decoder shares its key names with the encoder of the same type, so a renamed key has to
 * change in both.
 */
#include "apps/usd_editor/records/server_replies.hpp"

#include <algorithm>

namespace tovel::editor {

using json_fields::ObjectReader;
using json_fields::ObjectWriter;

std::optional<std::int64_t> AssetPreviewResponse::retryDelayMs() const {
  // Zero and negative delays count as no delay, so 0 gives none, 250 stays 250 and 60000 becomes
  // 5000.
  if (!retryAfterMs || *retryAfterMs < 1) return std::nullopt;
  // The explicit type is needed because the literal 5000 is an int and min could not deduce one
  // common type.
  return std::min<std::int64_t>(*retryAfterMs, 5000);
}

std::optional<std::vector<double>> AssetPreviewResponse::placeholderColor() const {
  // The size check keeps begin() + 3 within the vector. Four values give the first three, two give
  // none; their range is not checked.
  if (!averageColor || averageColor->size() < 3) return std::nullopt;
  return std::vector<double>(averageColor->begin(), averageColor->begin() + 3);
}

std::optional<double> AssetPreviewResponse::placeholderAspect() const {
  // Written as a negated comparison so that NaN is refused too; a test for <= 0.0 would let it
  // through.
  if (!aspect || !(*aspect > 0.0)) return std::nullopt;
  return aspect;
}

void from_json(const Json& json, AssetPreviewResponse& out) {
  const ObjectReader in(json);
  in.optional("accepted", out.accepted);
  in.optional("processing", out.processing);
  in.optional("retryAfterMs", out.retryAfterMs);
  in.optional("unavailable", out.unavailable);
  in.optional("reason", out.reason);
  in.optional("contentUrl", out.contentUrl);
  in.optional("contentType", out.contentType);
  in.optional("message", out.message);
  in.optional("averageColor", out.averageColor);
  in.optional("aspect", out.aspect);
}

void from_json(const Json& json, VscodeSessionResponse& out) {
  const ObjectReader in(json);
  // Only this key is required: a reply without a hand-off code can still decode, and
  // startsHandoff() then answers false.
  in.required("accepted", out.accepted);
  in.optional("revision", out.revision);
  in.optional("token", out.token);
  in.optional("handoffCode", out.handoffCode);
  in.optional("expiresInSeconds", out.expiresInSeconds);
  in.optional("projectName", out.projectName);
  in.optional("projectId", out.projectId);
  in.optional("scene", out.scene);
  in.optional("workspace", out.workspace);
  in.optional("role", out.role);
  in.optional("canWrite", out.canWrite);
  in.optional("message", out.message);
}

void from_json(const Json& json, HostedAssetUploadResponse& out) {
  const ObjectReader in(json);
  // A refused operation needs its revision and message as well, since these three are required
  // whatever accepted says.
  in.required("accepted", out.accepted);
  in.required("revision", out.revision);
  in.required("message", out.message);
  in.optional("path", out.path);
  in.optional("primPath", out.primPath);
  in.optional("name", out.name);
  in.optional("folder", out.folder);
  in.optional("kind", out.kind);
  in.optional("sourceURI", out.sourceURI);
  in.optional("descriptorPath", out.descriptorPath);
  in.optional("assetName", out.assetName);
  in.optional("pending", out.pending);
}

void to_json(OrderedJson& json, const AssetPreviewResponse& in) {
  ObjectWriter out(json);
  out.put("accepted", in.accepted);
  out.put("processing", in.processing);
  // The raw value is written, not the capped one from retryDelayMs(), so 60000 stays 60000.
  out.put("retryAfterMs", in.retryAfterMs);
  out.put("unavailable", in.unavailable);
  out.put("reason", in.reason);
  out.put("contentUrl", in.contentUrl);
  out.put("contentType", in.contentType);
  out.put("message", in.message);
  out.put("averageColor", in.averageColor);
  out.put("aspect", in.aspect);
}

void to_json(OrderedJson& json, const VscodeSessionResponse& in) {
  ObjectWriter out(json);
  out.put("accepted", in.accepted);
  out.put("revision", in.revision);
  out.put("token", in.token);
  out.put("handoffCode", in.handoffCode);
  out.put("expiresInSeconds", in.expiresInSeconds);
  out.put("projectName", in.projectName);
  out.put("projectId", in.projectId);
  out.put("scene", in.scene);
  out.put("workspace", in.workspace);
  out.put("role", in.role);
  out.put("canWrite", in.canWrite);
  out.put("message", in.message);
}

void to_json(OrderedJson& json, const HostedAssetUploadResponse& in) {
  ObjectWriter out(json);
  out.put("accepted", in.accepted);
  out.put("revision", in.revision);
  out.put("message", in.message);
  out.put("path", in.path);
  out.put("primPath", in.primPath);
  out.put("name", in.name);
  out.put("folder", in.folder);
  out.put("kind", in.kind);
  out.put("sourceURI", in.sourceURI);
  out.put("descriptorPath", in.descriptorPath);
  out.put("assetName", in.assetName);
  out.put("pending", in.pending);
}

}  // namespace tovel::editor
