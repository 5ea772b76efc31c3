#pragma once

// Small replies of the project server: a rendered asset preview, the hand-off
// to the external code editor, and the outcome of an asset file operation.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "apps/usd_editor/records/json_fields.hpp"

namespace tovel::editor {

// Every field optional: any JSON object decodes.
struct AssetPreviewResponse {
  std::optional<bool> accepted;
  std::optional<bool> processing;
  std::optional<std::int64_t> retryAfterMs;
  std::optional<bool> unavailable;
  std::optional<std::string> reason;
  std::optional<std::string> contentUrl;
  std::optional<std::string> contentType;
  std::optional<std::string> message;
  std::optional<std::vector<double>> averageColor;
  std::optional<double> aspect;

  // The delay before asking again: none unless at least 1 ms, at most 5000.
  std::optional<std::int64_t> retryDelayMs() const;
  // Red, green, blue of the placeholder: the first three of at least three.
  std::optional<std::vector<double>> placeholderColor() const;
  // The placeholder's aspect when above 0.
  std::optional<double> placeholderAspect() const;
};

struct VscodeSessionResponse {
  bool accepted = false;
  std::optional<std::uint64_t> revision;
  std::optional<std::string> token;
  std::optional<std::string> handoffCode;
  std::optional<std::int64_t> expiresInSeconds;
  std::optional<std::string> projectName;
  std::optional<std::string> projectId;
  std::optional<std::string> scene;
  std::optional<std::string> workspace;
  std::optional<std::string> role;
  std::optional<bool> canWrite;
  std::optional<std::string> message;

  // Accepted with a non-empty hand-off code.
  bool startsHandoff() const { return accepted && handoffCode && !handoffCode->empty(); }
};

struct HostedAssetUploadResponse {
  bool accepted = false;
  std::uint64_t revision = 0;
  std::string message;
  std::optional<std::string> path;
  std::optional<std::string> primPath;
  std::optional<std::string> name;
  std::optional<std::string> folder;
  std::optional<std::string> kind;
  std::optional<std::string> sourceURI;
  std::optional<std::string> descriptorPath;
  std::optional<std::string> assetName;
  std::optional<bool> pending;
};

void from_json(const Json& json, AssetPreviewResponse& out);
void from_json(const Json& json, VscodeSessionResponse& out);
void from_json(const Json& json, HostedAssetUploadResponse& out);
void to_json(OrderedJson& json, const AssetPreviewResponse& in);
void to_json(OrderedJson& json, const VscodeSessionResponse& in);
void to_json(OrderedJson& json, const HostedAssetUploadResponse& in);

}  // namespace tovel::editor
