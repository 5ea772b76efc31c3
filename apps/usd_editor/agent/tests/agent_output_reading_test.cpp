// Reading an agent's output: the progress label (newest qualifying line),
// the change receipt at any depth for exactly the scope's project,
// workspace and scene, the failure message and its log line, and the
// streaming scanner that reads each line once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/usd_editor/model/agent/agent_output_reading.hpp"

namespace tovel::editor {
namespace {

using Json = nlohmann::json;

// Feeds hand-made agent output to the free functions that read a whole text and to
// AgentOutputScanner, which takes it in pieces. The small builders make one output line each, and
// the tests combine, damage or split those lines. The label rows run through both readers, so the
// two must agree on every one of them. Receipts count only when they match the scope from
// mainScope.
std::string call(const std::string& name) {
    return R"({"payload":{"type":"function_call","name":")" + name + R"("}})";
}
// Going through dump() escapes line breaks within the text, so a message of several lines still
// takes up one output line.
std::string message(const std::string& text) {
    return Json{{"payload", {{"type", "agent_message"}, {"message", text}}}}.dump();
}

// The receipts below have to match these three values. The scene path is absolute here, while a
// receipt names the scene relative to the project, as in Scenes/Main.usda.
VornAgentAuthoringScope mainScope() {
    VornAgentAuthoringScope scope;
    scope.projectId = "proj";
    scope.workspaceId = "main";
    scope.scenePath = "/p/Scenes/Main.usda";
    return scope;
}

// Matches mainScope when called without an argument. Tests copy it and alter a single field, so a
// lost summary can be put down to that field.
Json receipt(const std::string& sceneId = "Scenes/Main.usda") {
    return Json{{"accepted", true},
                {"jobId", "j1"},
                {"message", "Made it red"},
                {"resultLocation", {{"projectId", "proj"}, {"workspaceId", "main"}, {"sceneId", sceneId}}}};
}

TEST(AgentProgressLabelTest, NewestQualifyingLineDecides) {
    struct Row {
        const char* name;
        std::vector<std::string> lines;
        std::string label;
    };
    // Lines that do not qualify leave the earlier label standing: after vorn_change, a message
    // made of line breaks gives no text, so "Applying the change" stays. An unknown tool does
    // qualify, and its generic label replaces the earlier one. Leading spaces of a message are
    // kept, as "  Looking" shows.
    const Row rows[] = {
        {"message after call", {call("vorn_workspace"), message("First line\nSecond line")}, "First line"},
        {"call after message", {message("First line\nSecond line"), call("vorn_workspace")},
         "Opening the current scene"},
        {"message of line breaks only is passed over", {call("vorn_change"), message("\n\r\n\u2028")},
         "Applying the change"},
        {"unknown tool at once", {call("vorn_workspace"), call("shell")}, "Preparing the change"},
        {"call without a name is passed over",
         {call("vorn_verify"), R"({"payload":{"type":"function_call"}})"},
         "Checking the applied change"},
        {"no payload never counts", {call("vorn_inspect"), R"({"type":"agent_message","message":"hi"})"},
         "Inspecting the relevant scene data"},
        {"empty output", {}, "Preparing the change"},
        {"not JSON", {"hello", "[1,2]"}, "Preparing the change"},
        {"message split at a CR", {message("\r\n  Looking\rmore")}, "  Looking"},
        {"observe", {call("vorn_observe")}, "Inspecting the relevant scene data"},
        {"schema", {call("vorn_describe_schema")}, "Checking the available settings"},
        {"apply change", {call("vorn_apply_change")}, "Applying the change"},
    };
    for (const Row& row : rows) {
        std::string output;
        // The second line feed puts an empty line after each entry, which must not disturb the
        // label.
        for (const std::string& line : row.lines) output += line + "\n\n";
        EXPECT_EQ(agentProgressLabel(output), row.label) << row.name;
        // Streamed in pieces of three bytes, the scanner agrees.
        AgentOutputScanner scanner(mainScope());
        // Pieces of three bytes cut through keys, names and escapes, so the scanner has to join
        // them before it can parse a line.
        for (std::size_t at = 0; at < output.size(); at += 3) scanner.append(std::string_view(output).substr(at, 3));
        scanner.finish();
        EXPECT_EQ(scanner.progressLabel(), row.label) << row.name << " (scanner)";
    }
}

TEST(VornMutationSummaryTest, ReceiptRows) {
    const VornAgentAuthoringScope scope = mainScope();
    Json blank = receipt();
    // A blank or absent message does not void the receipt; the default summary takes its place. A
    // message with any other text is returned with its spaces, as " Done " shows.
    blank["message"] = "  ";
    Json padded = receipt();
    padded["message"] = " Done ";
    Json textAccepted = receipt();
    // The word "true" as text is not the boolean, so this receipt is refused.
    textAccepted["accepted"] = "true";
    Json noJob = receipt();
    noJob.erase("jobId");
    Json refused = receipt();
    refused["accepted"] = false;
    Json otherWorkspace = receipt();
    otherWorkspace["resultLocation"]["workspaceId"] = "draft";
    Json noMessage = receipt();
    noMessage.erase("message");
    struct Row {
        const char* name;
        Json value;
        std::optional<std::string> summary;
    };
    // The search goes on below an object that fails: the outer one with accepted false yields
    // nothing, but the receipt under "inner" is still found. Texts are read as well, either after
    // "Output:" or when they are JSON themselves. The scene id must match in full, so Main.usda
    // alone gives no summary.
    const Row rows[] = {
        {"at the top", receipt(), "Made it red"},
        {"scene id without its folder is no receipt", receipt("Main.usda"), std::nullopt},
        {"blank message", blank, std::string(kVornDefaultChangeSummary)},
        {"no message", noMessage, std::string(kVornDefaultChangeSummary)},
        {"padded message unchanged", padded, " Done "},
        {"accepted as text", textAccepted, std::nullopt},
        {"no job id", noJob, std::nullopt},
        {"not accepted", refused, std::nullopt},
        {"another workspace", otherWorkspace, std::nullopt},
        {"after Output: in a text", Json("Tool says\nOutput:\n" + receipt().dump()), "Made it red"},
        {"a text that is JSON holding vornChangeReceipt", Json(Json{{"vornChangeReceipt", receipt()}}.dump()),
         "Made it red"},
        {"nested in arrays", Json::array({1, Json::array({nullptr, receipt()})}), "Made it red"},
        {"a failed receipt holding a good one",
         Json{{"accepted", false}, {"resultLocation", receipt()["resultLocation"]}, {"inner", receipt()}},
         "Made it red"},
        {"number", Json(3), std::nullopt},
        {"text that is not JSON", Json("Output: none"), std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(vornMutationSummary(row.value, scope), row.summary) << row.name;
}

TEST(AgentFailureMessageTest, LogsTheLastCharactersOfWhatWasSaid) {
    struct Row {
        const char* name;
        std::string output;
        std::string error;
        std::vector<std::string> logged;
    };
    // 5000 characters in all. The log keeps the last 2000, which are exactly the b's.
    const std::string longError = std::string(3000, 'a') + std::string(2000, 'b');
    const std::string prefix = "Vorn Intelligence agent ended without a change receipt: ";
    // Standard error is preferred, and trimmed standard output stands in when it is empty. The
    // last row has 1999 + 2 = 2001 characters but 2003 bytes; keeping 2000 characters drops one x
    // and leaves 1998 of them with both two-byte letters whole. A count of bytes would drop three.
    const Row rows[] = {
        {"long standard error", "out", longError, {prefix + std::string(2000, 'b')}},
        {"standard output when error is empty", "  said this \n", "", {prefix + "said this"}},
        {"both blank", " \n", "", {}},
        {"error preferred", "out", "err", {prefix + "err"}},
        {"characters, not bytes", "", std::string(1999, 'x') + "\xc3\xa9\xc3\xa9", {prefix + std::string(1998, 'x') + "\xc3\xa9\xc3\xa9"}},
    };
    for (const Row& row : rows) {
        std::vector<std::string> logged;
        const std::string text =
            agentFailureMessage(row.output, row.error, [&](const std::string& line) { logged.push_back(line); });
        // The user's text is the same in every row, even when both outputs are blank and nothing
        // is logged.
        EXPECT_EQ(text, kAgentNoReceiptMessage) << row.name;
        EXPECT_EQ(logged, row.logged) << row.name;
    }
}

TEST(AgentOutputScannerTest, StreamingRows) {
    const std::string good = receipt().dump();
    // Cuts the receipt in the middle of its JSON, so neither half parses alone.
    const std::string half = good.substr(0, good.size() / 2);
    const std::string rest = good.substr(good.size() / 2);
    Json second = receipt();
    second["message"] = "second";
    struct Row {
        const char* name;
        std::vector<std::string> chunks;
        bool finished;
        std::optional<std::string> summary;
        std::string label;
    };
    // The first row neither ends its receipt with a line feed nor calls finish(), yet the summary
    // must be there once the second piece completes the JSON. One invalid byte takes back even a
    // receipt from an earlier line. Receipts have no payload, so rows made only of them keep the
    // starting label.
    const Row rows[] = {
        {"split across writes, found once whole", {call("vorn_change") + "\n" + half, rest}, false, "Made it red",
         "Applying the change"},
        {"half a receipt is none yet", {half}, false, std::nullopt, "Preparing the change"},
        {"last line without a line feed counts at the end", {call("vorn_change") + "\n" + good}, true,
         "Made it red", "Applying the change"},
        {"invalid UTF-8 anywhere reads as empty", {good + "\n", "bad \xff\n"}, true, std::nullopt,
         "Preparing the change"},
        {"the first receipt wins", {good + "\n", second.dump(), "\n"}, true, "Made it red",
         "Preparing the change"},
        {"a JSON text line is not parsed as a line", {Json(good).dump() + "\n"}, true, std::nullopt,
         "Preparing the change"},
    };
    for (const Row& row : rows) {
        AgentOutputScanner scanner(mainScope());
        for (const std::string& chunk : row.chunks) scanner.append(chunk);
        // Left out for some rows to check what can be read while the agent is still writing.
        if (row.finished) scanner.finish();
        EXPECT_EQ(scanner.receiptSummary(), row.summary) << row.name;
        EXPECT_EQ(scanner.progressLabel(), row.label) << row.name;
    }
}

TEST(AgentOutputScannerTest, PassesOverAnOverlongLineAndKeepsTheLastCharacters) {
    AgentOutputScanner scanner(mainScope());
    const std::string filler(1024 * 1024, 'x');
    // This line grows past 9 MiB over ten pieces before its line feed arrives. The scanner has to
    // give it up and still read the short call that follows.
    scanner.append("{\"payload\":");
    for (int i = 0; i < 9; ++i) scanner.append(filler);
    scanner.append("}\n" + call("vorn_verify") + "\n");
    scanner.finish();
    EXPECT_EQ(scanner.progressLabel(), "Checking the applied change");
    const std::string recent = scanner.recentOutput();
    // The output is plain ASCII, so its size in bytes equals its count of characters. The newest
    // end is what survives.
    EXPECT_EQ(recent.size(), AgentOutputScanner::kKeptCharacters);
    EXPECT_TRUE(recent.ends_with(call("vorn_verify") + "\n"));
}

}  // namespace
}  // namespace tovel::editor
