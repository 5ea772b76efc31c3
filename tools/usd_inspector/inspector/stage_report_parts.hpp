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

#include "tools/usd_inspector/inspector/stage_report_runs.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tovel {

struct StageReportNode {
    std::string path;
    // The node's record up to its children, ending in `"children":[`.
    std::shared_ptr<const std::string> opening;
    std::shared_ptr<const std::vector<std::string>> children;
    // The nodes of its subtree, itself among them: the subtree is the
    // pre-order list's [its index, its index + subtree).
    std::size_t subtree = 1;
};

// One use of a Store item by a prim's component: what the cart lists.
struct CartUse {
    std::string uri;
    std::string kind;
    std::string usage;
};
using PrimCartUses = std::shared_ptr<const std::vector<CartUse>>;

struct StageReportPrim {
    std::string path;
    std::shared_ptr<const std::string> record;
    // What the record's "cartItems" takes from the prim; null for none.
    PrimCartUses cart;
};

[[nodiscard]] inline bool piece_flagged(const StageReportNode&) { return false; }
[[nodiscard]] inline bool piece_flagged(const StageReportPrim& prim) { return prim.cart != nullptr; }

struct StageReportParts {
    // The record's members before "rootPrims", each followed by a comma.
    std::string head;
    std::vector<std::string> root_paths;
    // Every node of the tree, pre-order.
    StageReportRuns<StageReportNode> nodes;
    StageReportRuns<StageReportPrim> prims;
    // The record's members after "prims", each preceded by a comma.
    std::string tail;
};

// The whole record: one JSON object.
[[nodiscard]] std::string stage_report_text(const StageReportParts& parts);

// What a client holding `base` needs to make `now` (see above). Quickest
// when `now` shares the texts it has in common with `base`, and the runs of
// pieces where it took them over: a run both hold is passed over unread.
// With `children_as_held`, for a client that asked for the form, a node
// whose record changed but whose children did not is told without their
// paths ("childrenAsHeld": true); otherwise every node told names its
// children, as clients that do not know the form read it.
[[nodiscard]] std::string stage_report_delta(const StageReportParts& base, const StageReportParts& now,
                                             bool children_as_held = false);

// Replaces the texts (and lists of children) of `now` equal to those of the
// same path in `base` by `base`'s; the runs `now` shares with `base` are
// passed over.
void share_report_texts(const StageReportParts& base, StageReportParts& now);

}  // namespace tovel
