/*
 * Checks the command line helpers against one small option table: the search for a help request,
 * the search for the first problem, and the layout of the usage text. The first two walk the
 * arguments under the same rule, that an option with a value placeholder consumes the next word
 * whatever it looks like. The table therefore holds two options that take a value, one of them
 * with a second name, and one that takes none.
 */
#include "libs/base/command_line_options.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tovel {
namespace {

constexpr CommandLineOption kOptions[] = {
    {"--address", "", "<host:port>", "where to listen"},
    {"--workspace", "--ws", "<name>", "the workspace"},
    {"--watch", "", "", "keep watching"},
};

// An argument list written as one line of words.
struct Words {
    // The views point into owned, so they are made only after the last word is in: a growing
    // vector moves its strings, and views taken earlier could dangle. Splitting at white space
    // means no word can be empty or contain a blank.
    explicit Words(const std::string& text) {
        std::istringstream in(text);
        for (std::string word; in >> word;) owned.push_back(word);
        views.assign(owned.begin(), owned.end());
    }
    std::vector<std::string> owned;
    std::vector<std::string_view> views;
};

TEST(CommandLineOptions, HelpCountsOnlyWhereAnOptionMayStand) {
    struct Case {
        std::string arguments;
        bool help;
    };
    const Case cases[] = {
        {"--help", true},
        {"-h", true},
        {"--watch operand -h", true},
        {"--address 1:2 --help", true},
        // The value of an option that takes one, whatever it looks like.
        {"--address --help", false},
        {"--ws -h", false},
        {"--ws -h --help", true},
        // An unknown option stands alone: it consumes nothing.
        {"--bogus --help", true},
        {"", false},
        {"-help --HELP -H help", false},
    };
    for (const Case& c : cases) EXPECT_EQ(asks_for_help(Words(c.arguments).views, kOptions), c.help) << c.arguments;
    // The same call has to accept a list of std::string as well as views; here --help is the value
    // of --workspace.
    const std::vector<std::string> owned{"--workspace", "--help"};
    EXPECT_FALSE(asks_for_help(owned, kOptions));
}

TEST(CommandLineOptions, FirstProblemIsNamed) {
    using Kind = CommandLineProblem::Kind;
    struct Case {
        std::string arguments;
        std::optional<CommandLineProblem> problem;
    };
    // Only the first problem counts: in "-x --address" the unknown -x is reported, although
    // --address also lacks its value. A lone dash passes as an operand.
    const Case cases[] = {
        {"", std::nullopt},
        {"--address 1:2 --ws main --watch a.tovelproject -", std::nullopt},
        // A value is taken as it comes, dashes and all.
        {"--address --watch", std::nullopt},
        {"--no-such-option", CommandLineProblem{Kind::unknown_option, "--no-such-option"}},
        {"-x --address", CommandLineProblem{Kind::unknown_option, "-x"}},
        // Help is asked for, not refused.
        {"--help -h", std::nullopt},
        {"--watch --address", CommandLineProblem{Kind::missing_value, "--address"}},
        {"--ws", CommandLineProblem{Kind::missing_value, "--ws"}},
        // Joined forms are not the option.
        {"--address=1:2", CommandLineProblem{Kind::unknown_option, "--address=1:2"}},
    };
    for (const Case& c : cases) EXPECT_EQ(find_command_line_problem(Words(c.arguments).views, kOptions), c.problem) << c.arguments;
    EXPECT_EQ(command_line_problem_line("tovel_x", {Kind::unknown_option, "--y"}), "tovel_x: unknown option --y");
    EXPECT_EQ(command_line_problem_line("tovel_x", {Kind::missing_value, "--ws"}), "tovel_x: option --ws needs a value");
}

TEST(CommandLineOptions, UsageListsEveryOptionOneALineInOneColumn) {
    // The longest left part, "--workspace, --ws <name>", has 24 characters, and two spaces follow
    // it, so descriptions start 26 characters after the indent; "--address <host:port>" has 21 and
    // gets five spaces.
    EXPECT_EQ(command_line_usage("usage: tovel_x [options] [file]\n", kOptions),
              "usage: tovel_x [options] [file]\n"
              "options:\n"
              "  --address <host:port>     where to listen\n"
              "  --workspace, --ws <name>  the workspace\n"
              "  --watch                   keep watching\n"
              "  -h, --help                print this text and exit\n");
    std::string second = "operations:\n";
    // The rows are appended, so the heading stays, and the column comes from the rows passed: 21 +
    // 2 here.
    append_option_lines(second, std::span(kOptions).first(1));
    EXPECT_EQ(second, "operations:\n  --address <host:port>  where to listen\n");
    // A long row without a description sets no column for the others.
    constexpr CommandLineOption operations[] = {
        {"--prim-op", "", "<add|delete|reset|duplicate> <parent_path> <prim_name> [...]", ""},
        {"--undo", "--redo", "", "step back or forward"},
    };
    std::string third;
    append_option_lines(third, operations);
    EXPECT_EQ(third,
              "  --prim-op <add|delete|reset|duplicate> <parent_path> <prim_name> [...]\n"
              "  --undo, --redo  step back or forward\n");
    EXPECT_TRUE(is_help_word("-h"));
    EXPECT_FALSE(looks_like_option("-"));
    EXPECT_TRUE(looks_like_option("-1"));
}

}  // namespace
}  // namespace tovel
