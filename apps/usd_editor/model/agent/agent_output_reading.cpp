/*
 * Turns an agent's JSON lines into a progress label, a receipt summary and a failure text. Each
 * line goes through parseDocument; progressLabelOf and vornMutationSummary then read the parsed
 * value, either for a single line or, as output streams in, for AgentOutputScanner. The scanner
 * collects bytes in tail_ until a line feed, then keeps the newest label and the first receipt.
 * Call append() for each chunk in order, then finish() once, since a last line without a line feed
 * gives its label only there.
 */
#include "apps/usd_editor/model/agent/agent_output_reading.hpp"

#include "apps/usd_editor/model/drag/plain_text_items.hpp"
#include "apps/usd_editor/model/view_text/agent_output_lines.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {
namespace {

using Json = nlohmann::json;

std::string toolLabel(std::string_view name) {
    if (name == "vorn_workspace") return "Opening the current scene";
    if (name == "vorn_inspect" || name == "vorn_observe") return "Inspecting the relevant scene data";
    if (name == "vorn_describe_schema") return "Checking the available settings";
    if (name == "vorn_change" || name == "vorn_apply_change") return "Applying the change";
    if (name == "vorn_verify") return "Checking the applied change";
    return std::string(kAgentDefaultProgressLabel);
}

// Only an object or an array counts as a parsed line or text.
std::optional<Json> parseDocument(std::string_view text) {
    // With exceptions turned off, bad input comes back as a discarded value; a bare number such as
    // 42 is valid JSON but is turned away too.
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded() || !(value.is_object() || value.is_array())) return std::nullopt;
    return value;
}

// A missing key or a value of another type is simply unequal, so the number 7 does not match "7".
bool textEquals(const Json& object, const char* key, const std::string& expected) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() && found->get_ref<const std::string&>() == expected;
}

std::optional<std::string> receiptSummary(const Json& object, const Json& location,
                                          const VornAgentAuthoringScope& scope) {
    const auto accepted = object.find("accepted");
    // Must be the boolean true: the text "true" or the number 1 is no acceptance.
    if (accepted == object.end() || !accepted->is_boolean() || !accepted->get<bool>()) return std::nullopt;
    const auto job = object.find("jobId");
    if (job == object.end() || !job->is_string()) return std::nullopt;
    // All three must equal the scope's, so a receipt for another workspace of the same project is
    // not taken for this request's.
    if (!textEquals(location, "projectId", scope.projectId) || !textEquals(location, "workspaceId", scope.workspaceId) ||
        !textEquals(location, "sceneId", scope.sceneId())) {
        return std::nullopt;
    }
    const auto message = object.find("message");
    if (message != object.end() && message->is_string() &&
        !trimmedWhitespace(message->get_ref<const std::string&>()).empty()) {
        // Returned as written; trimming only decides whether it is blank.
        return message->get<std::string>();
    }
    return std::string(kVornDefaultChangeSummary);
}

// The label a parsed line names, or none.
std::optional<std::string> progressLabelOf(const Json& parsed) {
    if (!parsed.is_object()) return std::nullopt;
    const auto payload = parsed.find("payload");
    if (payload == parsed.end() || !payload->is_object()) return std::nullopt;
    const auto type = payload->find("type");
    if (type == payload->end() || !type->is_string()) return std::nullopt;
    if (*type == "agent_message") {
        const auto message = payload->find("message");
        if (message == payload->end() || !message->is_string()) return std::nullopt;
        std::vector<std::string> pieces = agentOutputLines(message->get_ref<const std::string&>());
        if (pieces.empty()) return std::nullopt;
        return std::move(pieces.front());
    }
    if (*type == "function_call") {
        const auto name = payload->find("name");
        if (name == payload->end() || !name->is_string()) return std::nullopt;
        return toolLabel(name->get_ref<const std::string&>());
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> agentProgressLabelOfLine(std::string_view line) {
    const std::optional<Json> parsed = parseDocument(line);
    if (!parsed) return std::nullopt;
    return progressLabelOf(*parsed);
}

std::string agentProgressLabel(std::string_view output) {
    // Newest first: older lines are read only while newer ones name nothing.
    while (!output.empty()) {
        // Output "a\nb\n" first gives the empty line after the last feed, then "b", then "a".
        const std::size_t start = output.rfind('\n', output.size() - 1);
        const std::string_view line = start == std::string_view::npos ? output : output.substr(start + 1);
        if (!line.empty()) {
            if (std::optional<std::string> label = agentProgressLabelOfLine(line)) return std::move(*label);
        }
        if (start == std::string_view::npos) break;
        output = output.substr(0, start);
    }
    return std::string(kAgentDefaultProgressLabel);
}

std::optional<std::string> vornMutationSummary(const Json& value, const VornAgentAuthoringScope& scope) {
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        // A text may itself be JSON, escaped inside a larger document; it is parsed whole first,
        // and the marker is tried only when that finds no receipt.
        if (const std::optional<Json> parsed = parseDocument(text)) {
            if (auto found = vornMutationSummary(*parsed, scope)) return found;
        }
        const std::size_t marker = text.find("Output:\n");
        if (marker != std::string::npos) {
            // 8 is the length of "Output:" and its line feed, so parsing starts right behind the
            // marker; other text after the JSON makes the parse fail.
            if (const std::optional<Json> parsed = parseDocument(std::string_view(text).substr(marker + 8))) {
                if (auto found = vornMutationSummary(*parsed, scope)) return found;
            }
        }
        return std::nullopt;
    }
    if (value.is_array()) {
        for (const Json& element : value) {
            if (auto found = vornMutationSummary(element, scope)) return found;
        }
        return std::nullopt;
    }
    if (!value.is_object()) return std::nullopt;
    // The search goes from the named member to this object itself and then to each member in turn,
    // so a receipt in its expected place wins over one buried elsewhere.
    const auto nested = value.find("vornChangeReceipt");
    if (nested != value.end() && nested->is_object()) {
        if (auto found = vornMutationSummary(*nested, scope)) return found;
    }
    const auto location = value.find("resultLocation");
    if (location != value.end() && location->is_object()) {
        if (auto found = receiptSummary(value, *location, scope)) return found;
    }
    for (const Json& member : value) {
        if (auto found = vornMutationSummary(member, scope)) return found;
    }
    return std::nullopt;
}

std::optional<std::string> vornMutationSummaryOfLine(std::string_view line, const VornAgentAuthoringScope& scope) {
    const std::optional<Json> parsed = parseDocument(line);
    if (!parsed) return std::nullopt;
    return vornMutationSummary(*parsed, scope);
}

// Steps back byte by byte, counting only bytes that start a character. For "aé" and a count of 1,
// the last byte is a continuation and the one before it counts, so both bytes of "é" come back. A
// count beyond the text's length returns all of it.
std::string_view lastCharacters(std::string_view text, std::size_t count) {
    std::size_t start = text.size();
    std::size_t seen = 0;
    while (start > 0 && seen < count) {
        --start;
        // A continuation byte belongs to the character that starts before it.
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) ++seen;
    }
    return text.substr(start);
}

std::string agentFailureMessage(std::string_view output, std::string_view error,
                                const std::function<void(const std::string&)>& log) {
    // The choice between the two is made before trimming, so an error of blanks alone logs
    // nothing.
    const std::string_view trimmed = trimmedWhitespace(error.empty() ? output : error);
    if (!trimmed.empty() && log) {
        log("Vorn Intelligence agent ended without a change receipt: " +
            std::string(lastCharacters(trimmed, AgentOutputScanner::kKeptCharacters)));
    }
    return std::string(kAgentNoReceiptMessage);
}

void AgentOutputScanner::append(std::string_view chunk) {
    // Goes first because the loop below consumes chunk.
    keepRecent(chunk);
    while (!chunk.empty()) {
        const std::size_t end = chunk.find('\n');
        const std::string_view piece = chunk.substr(0, end);
        if (!skippingLongLine_) {
            // An overlong line is dropped whole: the flag holds until the next line feed, so the
            // rest of it is not read as a line of its own. This also bounds tail_.
            if (tail_.size() + piece.size() > kLongestScannedLine) {
                skippingLongLine_ = true;
                tail_.clear();
            } else {
                tail_.append(piece);
            }
        }
        if (end == std::string_view::npos) break;
        if (!skippingLongLine_) scanLine(tail_);
        tail_.clear();
        skippingLongLine_ = false;
        chunk.remove_prefix(end + 1);
    }
    // A receipt whose last write has not ended its line yet.
    if (!receipt_ && !tail_.empty() && (tail_.back() == '}' || tail_.back() == ']') && isStrictUtf8(tail_)) {
        // tail_ stays as it is, so the line is still scanned in full at its line feed; a partial
        // text such as {"a":{} ends in a brace but does not parse and changes nothing.
        receipt_ = vornMutationSummaryOfLine(tail_, scope_);
    }
}

void AgentOutputScanner::finish() {
    if (!skippingLongLine_ && !tail_.empty()) scanLine(tail_);
    tail_.clear();
    skippingLongLine_ = false;
}

void AgentOutputScanner::scanLine(std::string_view line) {
    if (line.empty() || invalid_) return;
    if (!isStrictUtf8(line)) {
        // Never reset: from here on lines are ignored and the three getters answer as for empty
        // output, whatever was found before.
        invalid_ = true;
        return;
    }
    // Parsed once for both readings.
    const std::optional<Json> parsed = parseDocument(line);
    if (!parsed) return;
    // A newer label replaces the old one, while the first receipt stays.
    if (std::optional<std::string> label = progressLabelOf(*parsed)) label_ = std::move(label);
    if (!receipt_) receipt_ = vornMutationSummary(*parsed, scope_);
}

void AgentOutputScanner::keepRecent(std::string_view chunk) {
    // Four bytes a character at most: enough bytes to hold the characters kept.
    constexpr std::size_t kBytes = 4 * kKeptCharacters;
    // kBytes is 8000. The buffer may reach 16000 bytes before it is cut back, so small appends do
    // not each move it: 15000 held plus 2000 new makes 17000, and the oldest 9000 go.
    if (chunk.size() >= kBytes) {
        recent_.assign(chunk.substr(chunk.size() - kBytes));
    } else {
        recent_.append(chunk);
        if (recent_.size() > 2 * kBytes) recent_.erase(0, recent_.size() - kBytes);
    }
}

std::string AgentOutputScanner::progressLabel() const {
    if (invalid_ || !label_) return std::string(kAgentDefaultProgressLabel);
    return *label_;
}

std::optional<std::string> AgentOutputScanner::receiptSummary() const {
    if (invalid_) return std::nullopt;
    return receipt_;
}

std::string AgentOutputScanner::recentOutput() const {
    if (invalid_) return {};
    // The kept bytes may start inside a character: skip to the next one.
    std::size_t start = 0;
    while (start < recent_.size() && (static_cast<unsigned char>(recent_[start]) & 0xC0) == 0x80) ++start;
    return std::string(lastCharacters(std::string_view(recent_).substr(start), kKeptCharacters));
}

}  // namespace tovel::editor
