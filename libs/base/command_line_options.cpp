/*
 * Reads a program's arguments against its option table and prints that table as usage text. The
 * help check and the search for a bad argument share one left-to-right walk, which skips the
 * values that options consume, so both agree on which words are options. The usage side measures
 * the rows first and then pads them into two columns. Nothing is kept between calls.
 */
#include "libs/base/command_line_options.hpp"

#include <algorithm>

namespace tovel {
namespace {

constexpr CommandLineOption kHelpOption{"-h", "--help", "", "print this text and exit"};

// "--workspace, --ws <name>": what a row shows in the left column.
std::string option_words(const CommandLineOption& option) {
    std::string words(option.name);
    if (!option.alias.empty()) {
        words += ", ";
        words += option.alias;
    }
    if (!option.value.empty()) {
        words += ' ';
        words += option.value;
    }
    return words;
}

void append_lines(std::string& out, std::span<const CommandLineOption> options, const CommandLineOption* closing) {
    std::vector<const CommandLineOption*> rows;
    for (const CommandLineOption& option : options) rows.push_back(&option);
    if (closing != nullptr) rows.push_back(closing);
    // Rows without a description need no column, so a long one (an operation
    // with all its arguments) does not push every description to the right.
    std::size_t column = 0;
    // The widest described row sets the column: with "--workspace, --ws <name>" (24 characters)
    // and "-h, --help" (10), it is 24, and the help row gets 16 spaces before its description.
    for (const CommandLineOption* row : rows) {
        if (!row->description.empty()) column = std::max(column, option_words(*row).size());
    }
    for (const CommandLineOption* row : rows) {
        std::string words = option_words(*row);
        out += "  ";
        out += words;
        if (!row->description.empty()) {
            // This cannot wrap below zero, since a row with a description was itself measured for
            // the column; the 2 keeps a gap after the widest one.
            out.append(column - words.size() + 2, ' ');
            out += row->description;
        }
        out += '\n';
    }
}

// The one walk both readers share: calls `visit` for every argument that
// stands where an option may, with its row (null when it is not in the
// table) and whether a value follows it.
template <class Argument, class Visit>
void walk_options(std::span<const Argument> arguments, std::span<const CommandLineOption> options, Visit visit) {
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string_view word = arguments[at];
        const CommandLineOption* option = find_option(options, word);
        const bool takes_value = option != nullptr && !option->value.empty();
        const bool has_value = at + 1 < arguments.size();
        // The visitor returns false to end the walk. It sees the option before its value is
        // skipped, so it can still report a missing one.
        if (!visit(word, option, has_value)) return;
        // The value is passed over unseen even if it begins with a dash. For an option standing
        // last this steps past the end, which the loop condition handles.
        if (takes_value) ++at;
    }
}

template <class Argument>
bool asks_for_help_in(std::span<const Argument> arguments, std::span<const CommandLineOption> options) {
    bool asked = false;
    walk_options(arguments, options, [&](std::string_view word, const CommandLineOption*, bool) {
        // Overwriting is fine here because the walk stops at the first help word, so a later
        // argument cannot reset the answer.
        asked = is_help_word(word);
        return !asked;
    });
    return asked;
}

}  // namespace

bool is_help_word(std::string_view argument) { return argument == "--help" || argument == "-h"; }

bool looks_like_option(std::string_view argument) { return argument.size() > 1 && argument.front() == '-'; }

const CommandLineOption* find_option(std::span<const CommandLineOption> options, std::string_view word) {
    for (const CommandLineOption& option : options) {
        // Without the check for an empty alias, an empty argument would match the first option
        // that has none.
        if (option.name == word || (!option.alias.empty() && option.alias == word)) return &option;
    }
    return nullptr;
}

bool asks_for_help(std::span<const std::string_view> arguments, std::span<const CommandLineOption> options) {
    return asks_for_help_in(arguments, options);
}

bool asks_for_help(std::span<const std::string> arguments, std::span<const CommandLineOption> options) {
    return asks_for_help_in(arguments, options);
}

std::optional<CommandLineProblem> find_command_line_problem(std::span<const std::string_view> arguments,
                                                            std::span<const CommandLineOption> options) {
    std::optional<CommandLineProblem> problem;
    walk_options(arguments, options, [&](std::string_view word, const CommandLineOption* option, bool has_value) {
        // Help words are let through because the caller's table need not list them; a lone dash
        // and plain operands pass too.
        if (option == nullptr && looks_like_option(word) && !is_help_word(word)) {
            problem = CommandLineProblem{CommandLineProblem::Kind::unknown_option, std::string(word)};
        } else if (option != nullptr && !option->value.empty() && !has_value) {
            // With --scene taking a value, "--scene" alone ends here, while "--scene --bad" is no
            // problem: --bad is the value.
            problem = CommandLineProblem{CommandLineProblem::Kind::missing_value, std::string(word)};
        }
        // Goes on only while nothing is found, so the leftmost problem is the one returned.
        return !problem;
    });
    return problem;
}

std::string command_line_problem_line(std::string_view program, const CommandLineProblem& problem) {
    std::string line(program);
    if (problem.kind == CommandLineProblem::Kind::unknown_option) {
        line += ": unknown option ";
        line += problem.word;
    } else {
        line += ": option ";
        line += problem.word;
        line += " needs a value";
    }
    return line;
}

std::string command_line_usage(std::string_view synopsis, std::span<const CommandLineOption> options) {
    std::string out(synopsis);
    out += "options:\n";
    // The help row is added here, so a table that lists it as well would show it twice.
    append_lines(out, options, &kHelpOption);
    return out;
}

void append_option_lines(std::string& out, std::span<const CommandLineOption> options) {
    // No help row closes this list, and its column is measured from these options alone, so it may
    // differ from that of the main list.
    append_lines(out, options, nullptr);
}

}  // namespace tovel
