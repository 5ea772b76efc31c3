#pragma once

// A program's options written once, as a table, and read three ways: whether
// the user asked for help ("--help" or "-h" where an option may stand), the
// first argument the program cannot take (an option it does not know, or one
// that lacks its value), and the usage text that lists the table one option
// a line.
//
// The table only describes. Each program still reads its own values, so a
// program whose command line has rules of its own (words taken by position,
// options that end the scan, values that may be missing) uses the pieces
// that fit and keeps its reader.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovel {

struct CommandLineOption {
    std::string_view name;         // "--address"
    std::string_view alias;        // a second word for the same option ("--ws"); empty when none
    std::string_view value;        // the value as the usage shows it ("<host:port>"); empty when the option takes none
    std::string_view description;  // one plain line
};

// "--help" or "-h".
[[nodiscard]] bool is_help_word(std::string_view argument);

// Begins with "-" and is longer than "-" alone, which by custom names
// standard input and stays an operand.
[[nodiscard]] bool looks_like_option(std::string_view argument);

// The row whose name or alias is `word`; null when there is none.
[[nodiscard]] const CommandLineOption* find_option(std::span<const CommandLineOption> options, std::string_view word);

// True when a help word stands where an option may stand. Arguments are read
// left to right: an option of the table that takes a value consumes the next
// argument (so "--scene -h" names a scene), every other argument stands alone.
[[nodiscard]] bool asks_for_help(std::span<const std::string_view> arguments,
                                 std::span<const CommandLineOption> options);
[[nodiscard]] bool asks_for_help(std::span<const std::string> arguments, std::span<const CommandLineOption> options);

struct CommandLineProblem {
    enum class Kind { unknown_option, missing_value };
    Kind kind = Kind::unknown_option;
    std::string word;

    bool operator==(const CommandLineProblem&) const = default;
};

// The first argument that a program taking `options` and free operands cannot
// take, read as `asks_for_help` reads: a word that looks like an option but
// is neither in the table nor a help word, or an option that takes a value
// and stands last. Operands (anything else) are the caller's to judge.
[[nodiscard]] std::optional<CommandLineProblem> find_command_line_problem(
    std::span<const std::string_view> arguments, std::span<const CommandLineOption> options);

// "tovel_x: unknown option --y" or "tovel_x: option --y needs a value",
// without a line feed.
[[nodiscard]] std::string command_line_problem_line(std::string_view program, const CommandLineProblem& problem);

// `synopsis` exactly as given (each of its lines ends in a line feed), then
// "options:" and one line per row: the name, its alias and its value in one
// column, then the description. The help words close the list.
[[nodiscard]] std::string command_line_usage(std::string_view synopsis, std::span<const CommandLineOption> options);

// The option lines alone, for a second list under a heading of the caller's.
void append_option_lines(std::string& out, std::span<const CommandLineOption> options);

}  // namespace tovel
