/*
 * Builds decode errors whose path grows from the inside out: each wrapping call returns a new
 * error with one more step in front.
 */
#include "apps/usd_editor/records/record_decode_error.hpp"

namespace tovel::editor {
namespace {

std::string message(const std::string& path, const std::string& problem) {
  return path.empty() ? problem : path + ": " + problem;
}

std::string joined(std::string outer, const std::string& inner) {
  // "assets" and "[2]" give "assets[2]"; "user" and "id" give "user.id".
  if (!inner.empty() && inner.front() != '[') outer += '.';
  return outer + inner;
}

}  // namespace

// The base class is initialised first, so message reads both strings before they are moved.
RecordDecodeError::RecordDecodeError(std::string path, std::string problem)
    : std::runtime_error(message(path, problem)), path_(std::move(path)), problem_(std::move(problem)) {}

RecordDecodeError RecordDecodeError::inside_key(std::string_view key) const {
  return RecordDecodeError(joined(std::string(key), path_), problem_);
}

RecordDecodeError RecordDecodeError::inside_index(std::size_t index) const {
  return RecordDecodeError(joined("[" + std::to_string(index) + "]", path_), problem_);
}

}  // namespace tovel::editor
