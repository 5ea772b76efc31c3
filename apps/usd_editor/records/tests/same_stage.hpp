#pragma once

// Two stages alike all the way down. A stage's own equality compares its
// tree nodes shallowly (a node's children by path only), so a stage laid
// together from changes could hold a stale node or a wrong list below the
// roots and still compare equal; this walks every level.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "apps/usd_editor/records/stage_records.hpp"

namespace tovel::editor::testing {

inline ::testing::AssertionResult same_stage(const StageInspection& made, const StageInspection& expected) {
  if (!(made == expected)) return ::testing::AssertionFailure() << "the stages differ at the roots or in the prims";
  std::vector<std::pair<const SharedList<UsdPrimNode>*, const SharedList<UsdPrimNode>*>> lists{
      {&made.rootPrims, &expected.rootPrims}};
  while (!lists.empty()) {
    const auto [a, b] = lists.back();
    lists.pop_back();
    // Equal lists (the node of each path alike, children by path) hold as
    // many nodes.
    for (std::size_t i = 0; i < a->size(); ++i) {
      if (!((*a)[i] == (*b)[i])) return ::testing::AssertionFailure() << "the node " << (*b)[i].path << " differs";
      lists.emplace_back(&(*a)[i].children, &(*b)[i].children);
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tovel::editor::testing
