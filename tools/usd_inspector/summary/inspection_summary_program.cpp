/*
 * Turns a command line into one summary on `out` or one message on `err`, with the exit status to
 * match. The arguments are settled before any file is touched, and a command line that cannot be
 * used ends in refuse_arguments with 2. After that, trouble in reading or summarizing the record
 * arrives as an exception and ends in 1.
 */
#include "tools/usd_inspector/summary/inspection_summary.hpp"

#include "libs/base/file_bytes.hpp"

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovel {
namespace {

constexpr std::string_view program_name = "tovel_inspection_summary: ";

// A command line it cannot use: the line naming the trouble, then the usage.
int refuse_arguments(std::ostream& err, const std::string& trouble) {
    err << program_name << trouble << '\n' << inspection_summary_usage << std::flush;
    return 2;
}

}  // namespace

int run_inspection_summary(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err) {
    std::filesystem::path base;
    std::vector<std::string_view> records;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string_view argument = arguments[at];
        if (argument == "--help" || argument == "-h") {
            out << inspection_summary_usage << std::flush;
            return 0;
        }
        if (argument == "--base") {
            // A value starting with '-' is taken for the next option, so a folder named "-old" has
            // to be given as "./-old".
            if (at + 1 >= arguments.size() || arguments[at + 1].empty() || arguments[at + 1].starts_with("-")) {
                return refuse_arguments(err, "--base needs a folder");
            }
            base = std::filesystem::path(arguments[++at]);
            continue;
        }
        if (argument.starts_with("-")) {
            return refuse_arguments(err, "unknown option " + std::string(argument));
        }
        records.push_back(argument);
    }
    // Counted after the loop, so options may stand before or after the record.
    if (records.size() != 1) return refuse_arguments(err, "give one record file");
    const std::filesystem::path record(records.front());

    // The summary is complete before its first byte goes to `out`, so a refused record leaves
    // `out` empty.
    try {
        const std::optional<std::vector<std::byte>> bytes = read_file_bytes(record);
        if (!bytes) throw std::runtime_error("cannot read the file");
        const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        // The record names files by absolute paths, so a relative base is
        // taken from the working directory.
        out << summarize_inspection(text, base.empty() ? base : std::filesystem::absolute(base)) << std::flush;
        return 0;
    } catch (const std::exception& error) {
        err << program_name << record.string() << ": " << error.what() << '\n' << std::flush;
        return 1;
    }
}

}  // namespace tovel
