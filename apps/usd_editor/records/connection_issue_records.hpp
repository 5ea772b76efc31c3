#pragma once

// A failed project server request as the editor presents it: the server's
// error bodies, the action vocabulary of an issue's buttons, the classified
// issue and the exception that carries it.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "apps/usd_editor/records/json_fields.hpp"

namespace tovel::editor {

// Same raw values as the client core's VornConnectionAction.
enum class VornConnectionAction : std::int32_t { none = 0, login = 1, retry = 2, requestAccess = 3, chooseProject = 4 };

// 0 to 4; any other number gives none (the classification then uses `none`).
std::optional<VornConnectionAction> vornConnectionActionFromRaw(std::int64_t raw);
inline std::int32_t rawValue(VornConnectionAction action) { return static_cast<std::int32_t>(action); }

struct VornConnectionProject {
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::optional<bool> accessible;
  std::optional<std::string> requestStatus;

  bool operator==(const VornConnectionProject&) const = default;
};

struct VornErrorEnvelope {
  std::optional<bool> accepted;
  std::optional<std::string> code;
  std::optional<std::string> message;
  std::optional<VornConnectionProject> project;
};

struct VornErrorBody {
  std::optional<std::string> code;
};

struct VornConnectionIssue {
  std::int64_t kind = 0;
  std::string code;
  std::string icon;
  std::string title;
  std::string message;
  std::string primaryLabel;
  VornConnectionAction primaryAction = VornConnectionAction::none;
  std::string secondaryLabel;
  VornConnectionAction secondaryAction = VornConnectionAction::none;
  bool retryable = false;
  bool blocksProject = false;
  std::optional<VornConnectionProject> project;
  std::string diagnostic;

  bool operator==(const VornConnectionIssue&) const = default;
};

// Thrown by a failed project server request; what() is the issue's message.
class VornClientRequestError : public std::runtime_error {
 public:
  explicit VornClientRequestError(VornConnectionIssue issue)
      : std::runtime_error(issue.message), issue_(std::move(issue)) {}
  const VornConnectionIssue& issue() const { return issue_; }

 private:
  VornConnectionIssue issue_;
};

void from_json(const Json& json, VornConnectionProject& out);
void from_json(const Json& json, VornErrorEnvelope& out);
void from_json(const Json& json, VornErrorBody& out);
void to_json(OrderedJson& json, const VornConnectionProject& in);
void to_json(OrderedJson& json, const VornErrorEnvelope& in);
void to_json(OrderedJson& json, const VornErrorBody& in);

}  // namespace tovel::editor
