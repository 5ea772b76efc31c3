#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tovel::editor {

// Remembers which paths have been seen, for keeping the first occurrence of
// each in order. One flat table of views, sized once: a node-based set costs
// an allocation per path, which on a 50,000-prim Select All weighed more than
// the rest of the selection together. The views must outlive the filter.
class FirstOccurrenceFilter {
public:
    explicit FirstOccurrenceFilter(std::size_t expected);

    // True the first time `path` is offered.
    bool insert(std::string_view path);

private:
    void grow();

    std::vector<std::string_view> slots_;  // a view with no data is a free slot
    std::size_t size_ = 0;
};

// `paths` without empty entries and without repeats, first occurrences kept
// in order.
std::vector<std::string> firstOccurrences(const std::vector<std::string>& paths);

}  // namespace tovel::editor
