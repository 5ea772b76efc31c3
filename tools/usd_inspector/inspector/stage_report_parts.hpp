#pragma once

// A stage report kept in pieces: the members around the prims as text, and
// each tree node and each prim detail as its own text. The whole record is
// the pieces put together; a later report of the same scene is told to a
// client that holds this one as the pieces that differ (a stage delta), and
// the pieces that do not are shared between the two, so keeping a few
// reports of one scene costs little more than keeping one.
//
// A delta is one JSON object:
//   the members of the record beside "rootPrims" and "prims", as in it;
//   "rootPaths": the paths of the root nodes, in order;
//   "nodes": each tree node that is new or differs (its own members or its
//            children), its members as in the record but "children" the
//            paths of its children in order;
//   "primSteps": the new prim list from the old one, as [keep, drop,
//            [records]] steps in order: keep that many old records, pass
//            over that many, then the records given; old records after the
//            last step are kept.
// A node the delta does not list is the old one, with everything below it
// unless a node below is listed.

#include <memory>
#include <string>
#include <vector>

namespace tovel {

struct StageReportNode {
    std::string path;
    // The node's record up to its children, ending in `"children":[`.
    std::shared_ptr<const std::string> opening;
    std::vector<std::string> children;
};

struct StageReportPrim {
    std::string path;
    std::shared_ptr<const std::string> record;
};

struct StageReportParts {
    // The record's members before "rootPrims", each followed by a comma.
    std::string head;
    std::vector<std::string> root_paths;
    // Every node of the tree, pre-order.
    std::vector<StageReportNode> nodes;
    std::vector<StageReportPrim> prims;
    // The record's members after "prims", each preceded by a comma.
    std::string tail;
};

// The whole record: one JSON object.
[[nodiscard]] std::string stage_report_text(const StageReportParts& parts);

// What a client holding `base` needs to make `now` (see above). Quickest
// when `now` shares the texts it has in common with `base`.
[[nodiscard]] std::string stage_report_delta(const StageReportParts& base, const StageReportParts& now);

// Replaces the texts of `now` equal to those of the same path in `base` by
// `base`'s.
void share_report_texts(const StageReportParts& base, StageReportParts& now);

}  // namespace tovel
