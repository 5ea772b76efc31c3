#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tovel::editor {

// The one failure of every record decoder: names the key path from the record
// that was decoded down to the offending value ("assets[3].id") and the
// problem. Thrown before anything partial is handed out.
class RecordDecodeError : public std::runtime_error {
 public:
  RecordDecodeError(std::string path, std::string problem);

  const std::string& path() const { return path_; }
  const std::string& problem() const { return problem_; }

  // The same error one level further out: `key` names the object member or
  // `index` the array element that held the failing value.
  RecordDecodeError inside_key(std::string_view key) const;
  RecordDecodeError inside_index(std::size_t index) const;

 private:
  std::string path_;
  std::string problem_;
};

}  // namespace tovel::editor
