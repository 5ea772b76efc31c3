#pragma once

// A summary of one stage inspection record (the JSON line tovel_usd_inspector
// writes) for a person at a terminal: the layer stack, the prim tree indented
// with each prim's type and entity components, and the cooked assets with
// their kinds. The record stays the exchange format; the summary is only
// ever read by people, so its layout may change with the record.
//
//   tovel_inspection_summary [--base <folder>] <record.json>
//
// The record names every file by its absolute path; with --base those below
// the folder (the project the inspector was run on) are shown relative to it.

#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace tovel {

inline constexpr std::string_view inspection_summary_usage =
    "usage: tovel_inspection_summary [--base <folder>] <record.json>\n"
    "  Prints a summary of a tovel_usd_inspector record: its layer stack, prim tree\n"
    "  and cooked assets. --base shows the paths below <folder> relative to it.\n";

// The summary as lines ending in '\n'. Throws std::runtime_error naming the
// trouble when `record` is not JSON, is the inspector's refusal (its message
// is passed on), or lacks a member the summary reads or holds it with the
// wrong type.
[[nodiscard]] std::string summarize_inspection(std::string_view record, const std::filesystem::path& base);

// The program: `arguments` without the program name. The summary on `out`
// and status 0; --help or -h: the usage on `out` and 0; a record it cannot
// read or summarize: one line "tovel_inspection_summary: " and the message on
// `err` and 1; an unknown option, an option without its value or a wrong
// count of records: that line and the usage on `err` and 2.
[[nodiscard]] int run_inspection_summary(std::span<const std::string_view> arguments, std::ostream& out,
                                         std::ostream& err);

}  // namespace tovel
