#pragma once

// What the editor reads from an agent's standard output, one JSON document a
// line: the progress label (the newest "payload" event that names one), the
// change receipt that is the only proof a change landed (accepted, with a job
// id and a location of exactly the scope's project, workspace and scene,
// found at any depth, under "vornChangeReceipt" or inside a text that holds
// JSON, whole or after "Output:" and a line feed), and the message shown when
// the agent ends without one.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "apps/usd_editor/model/agent/vorn_agent_records.hpp"

namespace tovel::editor {

inline constexpr std::string_view kAgentDefaultProgressLabel = "Preparing the change";
inline constexpr std::string_view kVornDefaultChangeSummary = "Vorn applied and validated the requested change.";
inline constexpr std::string_view kAgentNoReceiptMessage =
    "Vorn did not receive a final change receipt. Check the active workspace before retrying; the agent may "
    "already have applied a change.";

// The label of one output line, or none when the line names no progress.
[[nodiscard]] std::optional<std::string> agentProgressLabelOfLine(std::string_view line);
// The label of a whole output: its newest line that names one.
[[nodiscard]] std::string agentProgressLabel(std::string_view output);
// The receipt's summary found anywhere in `value`, or none.
[[nodiscard]] std::optional<std::string> vornMutationSummary(const nlohmann::json& value,
                                                             const VornAgentAuthoringScope& scope);
// The receipt's summary in one output line (an object or an array), or none.
[[nodiscard]] std::optional<std::string> vornMutationSummaryOfLine(std::string_view line,
                                                                   const VornAgentAuthoringScope& scope);
// Always the same message; logs the last 2000 characters of standard error
// (standard output when that is empty) when something is left after trimming.
[[nodiscard]] std::string agentFailureMessage(std::string_view output, std::string_view error,
                                              const std::function<void(const std::string&)>& log);

// The last `count` characters (UTF-8 code points) of `text`.
[[nodiscard]] std::string_view lastCharacters(std::string_view text, std::size_t count);

// Reads an output as it arrives without reading it twice: each complete line
// is scanned once (a partial last line is tried for a receipt only when it
// ends in "}" or "]", as a receipt cut between writes does); a line longer
// than kLongestScannedLine is passed over; only the unscanned tail and the
// last characters are kept. Invalid UTF-8 anywhere makes the output read as
// empty: no label, no receipt, as a whole-output snapshot would.
class AgentOutputScanner {
public:
    static constexpr std::size_t kLongestScannedLine = 8 * 1024 * 1024;
    static constexpr std::size_t kKeptCharacters = 2000;

    explicit AgentOutputScanner(VornAgentAuthoringScope scope) : scope_(std::move(scope)) {}

    void append(std::string_view chunk);
    // The output ended: its last line counts even without a line feed.
    void finish();

    [[nodiscard]] std::string progressLabel() const;
    [[nodiscard]] std::optional<std::string> receiptSummary() const;
    // The last characters of the output ("" when it is not valid UTF-8).
    [[nodiscard]] std::string recentOutput() const;

private:
    void scanLine(std::string_view line);
    void keepRecent(std::string_view chunk);

    VornAgentAuthoringScope scope_;
    std::string tail_;
    bool skippingLongLine_ = false;
    bool invalid_ = false;
    std::optional<std::string> label_;
    std::optional<std::string> receipt_;
    std::string recent_;
};

}  // namespace tovel::editor
