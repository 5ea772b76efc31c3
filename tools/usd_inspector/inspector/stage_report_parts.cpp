#include "tools/usd_inspector/inspector/stage_report_parts.hpp"

#include "tools/usd_inspector/inspector/json_record.hpp"

#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace tovel {

namespace {

// The tree as the record writes it: each node's opening, its children, "]}".
void append_tree(std::string& out, const StageReportRuns<StageReportNode>& nodes) {
    struct Open {
        std::size_t left = 0;
        bool any = false;
    };
    std::vector<Open> open;
    bool first_root = true;
    out += '[';
    for (const StageReportNode& node : nodes) {
        if (open.empty()) {
            if (!first_root) out += ',';
            first_root = false;
        } else {
            if (open.back().any) out += ',';
            open.back().any = true;
            --open.back().left;
        }
        out += *node.opening;
        open.push_back(Open{node.children->size(), false});
        while (!open.empty() && open.back().left == 0) {
            out += "]}";
            open.pop_back();
        }
    }
    out += ']';
}

// The paths as JSON strings, comma-separated, without brackets.
void append_path_items(std::string& out, const std::vector<std::string>& paths) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i > 0) out += ',';
        append_record_string(out, paths[i]);
    }
}

// How far on a lookup by position looks first, and at most, before it asks
// a table of every path: an edit adds or takes away a few records in one
// place, or a subtree of some hundreds, while a table costs the scene.
constexpr std::size_t kLookAhead = 16;
constexpr std::size_t kFarthest = 1024;

// A part's text; two parts holding one text are of one path, which the
// text names.
const std::string* text_of(const StageReportNode& node) { return node.opening.get(); }
const std::string* text_of(const StageReportPrim& prim) { return prim.record.get(); }

// Lookups by path of a list's parts: the first few through the runs'
// filters (a prim moved far, a few of them), and the others by an index
// made when first asked past those: most lookups are told by position, and
// a scene of real size lists tens of thousands, which a list told whole
// against another (a report read whole) asks for one by one.
template <class Part>
class PathTable {
public:
    explicit PathTable(const StageReportRuns<Part>& parts) : parts_(parts) {}

    std::optional<std::size_t> find(std::string_view path) {
        if (table_.empty() && filtered_ < kFilteredLookups) {
            ++filtered_;
            return parts_.find(path, 0, parts_.size());
        }
        if (table_.empty() && !parts_.empty()) {
            table_.reserve(parts_.size());
            std::size_t at = 0;
            for (const Part& part : parts_) table_.emplace(part.path, at++);
        }
        const auto found = table_.find(path);
        if (found == table_.end()) return std::nullopt;
        return found->second;
    }

private:
    // A filtered lookup reads a few bits per run; the index, every path.
    static constexpr std::size_t kFilteredLookups = 64;

    const StageReportRuns<Part>& parts_;
    std::size_t filtered_ = 0;
    std::unordered_map<std::string_view, std::size_t> table_;
};

// The first of `parts[from, from + window)` with `path`.
template <class Part>
std::optional<std::size_t> look_ahead(const StageReportRuns<Part>& parts, std::size_t from, std::string_view path,
                                      std::size_t window) {
    for (std::size_t at = from; at < parts.size() && at < from + window; ++at) {
        if (parts[at].path == path) return at;
    }
    return std::nullopt;
}

// Where two lists that part at `base[old]` and `now[at]` take up again:
// `now` adding records before `base[old]`, or `base` dropping records before
// the one of `now[at]`'s path, the nearer of the two, looked for in windows
// that double up to kFarthest; none when neither shows within.
struct Resume {
    std::size_t added = 0;
    std::size_t dropped = 0;
};

template <class Part>
std::optional<Resume> resume_after(const StageReportRuns<Part>& base, std::size_t old,
                                   const StageReportRuns<Part>& now, std::size_t at) {
    for (std::size_t window = kLookAhead;; window *= 2) {
        const std::optional<std::size_t> in_base = look_ahead(base, old + 1, now[at].path, window);
        const std::optional<std::size_t> in_now = look_ahead(now, at + 1, base[old].path, window);
        if (in_base && (!in_now || *in_base - old <= *in_now - at)) return Resume{0, *in_base - old};
        if (in_now) return Resume{*in_now - at, 0};
        if (window >= kFarthest) return std::nullopt;
    }
}

// The parts of `base` by the paths of `now`'s, asked in `now`'s order, for
// two lists that mostly keep their order: a report after an edit holds the
// last one's pieces in order but for the edited ones. A lookup tries where
// the last match left off, then where the lists take up again (a part added
// before it is taken as new), and only when that does not show asks the
// table of `base`.
template <class Part>
class BaseCursor {
public:
    explicit BaseCursor(const StageReportRuns<Part>& base) : base_(base), table_(base) {}

    // Where the next lookup tries first.
    [[nodiscard]] std::size_t next() const { return next_; }
    // The next `count` parts of `base` taken as found, in order.
    void skip(std::size_t count) { next_ += count; }

    // The part of `base` with the path of `now[at]`; null when there is none,
    // or when `now[at]` is taken as new (`base` may then hold it elsewhere:
    // its text is only compared, or told, again).
    const Part* find(const StageReportRuns<Part>& now, std::size_t at) {
        std::optional<std::size_t> found;
        if (next_ < base_.size()) {
            if (text_of(base_[next_]) == text_of(now[at]) || base_[next_].path == now[at].path) {
                found = next_;
            } else if (const std::optional<Resume> resume = resume_after(base_, next_, now, at)) {
                if (resume->added > 0) return nullptr;
                found = next_ + resume->dropped;
            }
        }
        if (!found) found = table_.find(now[at].path);
        if (!found) return nullptr;
        next_ = *found + 1;
        return &base_[*found];
    }

private:
    const StageReportRuns<Part>& base_;
    PathTable<Part> table_;
    std::size_t next_ = 0;
};

template <class Text>
bool same_text(const std::shared_ptr<const Text>& now, const std::shared_ptr<const Text>& base) {
    return now == base || *now == *base;
}

bool same_node(const StageReportNode& now, const StageReportNode* base) {
    return base != nullptr && same_text(now.opening, base->opening) && same_text(now.children, base->children);
}

// The steps that make `now`'s prim list from `base`'s: an old record is kept
// where it stands in both lists with the same text, passed over where `now`
// no longer has it (or has it earlier), and every other new record is given.
class PrimSteps {
public:
    explicit PrimSteps(std::string& out) : out_(out) { out_ += '['; }

    void keep(std::size_t count = 1) {
        if (drop_ > 0 || !put_.empty()) flush();
        keep_ += count;
    }
    void drop() {
        if (!put_.empty()) flush();
        ++drop_;
    }
    void put(const std::string& record) { put_.push_back(&record); }
    void finish() {
        // Old records after the last step are kept without saying so.
        if (drop_ > 0 || !put_.empty()) flush();
        out_ += ']';
    }

private:
    void flush() {
        if (any_) out_ += ',';
        any_ = true;
        out_ += '[';
        out_ += std::to_string(keep_);
        out_ += ',';
        out_ += std::to_string(drop_);
        out_ += ",[";
        for (std::size_t i = 0; i < put_.size(); ++i) {
            if (i > 0) out_ += ',';
            out_ += *put_[i];
        }
        out_ += "]]";
        keep_ = 0;
        drop_ = 0;
        put_.clear();
    }

    std::string& out_;
    bool any_ = false;
    std::size_t keep_ = 0;
    std::size_t drop_ = 0;
    std::vector<const std::string*> put_;
};

// Where the two lists part, what lies between is told by position when the
// other list takes up again within some hundred records (records added, or
// dropped), and otherwise by the table of `now`'s records by path.
void append_prim_steps(std::string& out, const StageReportRuns<StageReportPrim>& base,
                       const StageReportRuns<StageReportPrim>& now) {
    PathTable<StageReportPrim> now_at(now);
    PrimSteps steps(out);
    std::size_t old = 0;
    for (std::size_t at = 0; at < now.size(); ++at) {
        // A run both hold: its records, each the old one where it stands.
        if (const std::size_t run = StageReportRuns<StageReportPrim>::shared_run(base, old, now, at)) {
            steps.keep(run);
            old += run;
            at += run - 1;
            continue;
        }
        if (old < base.size() && base[old].record == now[at].record) {
            // The old record itself (of the same path, which it names).
            steps.keep();
            ++old;
            continue;
        }
        if (old < base.size() && base[old].path != now[at].path) {
            if (const std::optional<Resume> resume = resume_after(base, old, now, at)) {
                if (resume->added > 0) {
                    // Added before the old record that comes next.
                    for (std::size_t i = 0; i < resume->added; ++i) steps.put(*now[at + i].record);
                    at += resume->added - 1;
                    continue;
                }
                for (std::size_t i = 0; i < resume->dropped; ++i, ++old) steps.drop();
            }
        }
        // Old records `now` does not have from here on are passed over.
        while (old < base.size() && base[old].path != now[at].path) {
            const std::optional<std::size_t> found = now_at.find(base[old].path);
            if (found && *found >= at) break;
            steps.drop();
            ++old;
        }
        if (old < base.size() && base[old].path == now[at].path) {
            if (same_text(now[at].record, base[old].record)) {
                steps.keep();
            } else {
                steps.drop();
                steps.put(*now[at].record);
            }
            ++old;
        } else {
            steps.put(*now[at].record);
        }
    }
    for (; old < base.size(); ++old) steps.drop();
    steps.finish();
}

// Whether `now` would take `held`'s text: equal, and not already one.
template <class Text>
bool shares(const std::shared_ptr<const Text>& held, const std::shared_ptr<const Text>& now) {
    return now != held && *now == *held;
}

template <class Text>
void share(const std::shared_ptr<const Text>& held, std::shared_ptr<const Text>& now) {
    if (shares(held, now)) now = held;
}

// Each part of `parts` that `can_share` finds alike in part with the one of
// its path in `held` is changed by `take`; the runs both hold are passed
// over, and a part is changed (its run copied) only where it takes a text.
template <class Part, class CanShare, class Take>
void share_list(const StageReportRuns<Part>& held, StageReportRuns<Part>& parts, CanShare can_share, Take take) {
    BaseCursor<Part> cursor(held);
    for (std::size_t at = 0; at < parts.size(); ++at) {
        if (const std::size_t run = StageReportRuns<Part>::shared_run(held, cursor.next(), parts, at)) {
            cursor.skip(run);
            at += run - 1;
            continue;
        }
        const Part* found = cursor.find(parts, at);
        if (found != nullptr && can_share(*found, parts[at])) take(*found, parts.edit(at));
    }
}

}  // namespace

std::string stage_report_text(const StageReportParts& parts) {
    std::size_t size = parts.head.size() + parts.tail.size() + 32;
    for (const StageReportNode& node : parts.nodes) size += node.opening->size() + 3;
    for (const StageReportPrim& prim : parts.prims) size += prim.record->size() + 1;
    std::string out;
    out.reserve(size);
    out += '{';
    out += parts.head;
    append_record_key(out, "rootPrims");
    append_tree(out, parts.nodes);
    out += ',';
    append_record_key(out, "prims");
    out += '[';
    bool first = true;
    for (const StageReportPrim& prim : parts.prims) {
        if (!first) out += ',';
        first = false;
        out += *prim.record;
    }
    out += ']';
    out += parts.tail;
    out += '}';
    return out;
}

std::string stage_report_delta(const StageReportParts& base, const StageReportParts& now, bool children_as_held) {
    std::string out = "{";
    out += now.head;
    append_record_key(out, "rootPaths");
    out += '[';
    append_path_items(out, now.root_paths);
    out += "],";
    append_record_key(out, "nodes");
    out += '[';
    BaseCursor<StageReportNode> base_nodes(base.nodes);
    bool any = false;
    for (std::size_t at = 0; at < now.nodes.size(); ++at) {
        // A run both hold where the cursor looks next: its nodes are the
        // old ones, where they stood.
        if (const std::size_t run =
                StageReportRuns<StageReportNode>::shared_run(base.nodes, base_nodes.next(), now.nodes, at)) {
            base_nodes.skip(run);
            at += run - 1;
            continue;
        }
        const StageReportNode& node = now.nodes[at];
        const StageReportNode* held = base_nodes.find(now.nodes, at);
        if (same_node(node, held)) continue;
        if (any) out += ',';
        any = true;
        // A node whose record changed but whose children did not (a layer
        // now overriding /World) says so rather than naming them again: a
        // wide parent's list is most of such a delta.
        constexpr std::string_view kChildrenKey = "\"children\":[";
        if (children_as_held && held != nullptr && same_text(node.children, held->children) &&
            node.opening->ends_with(kChildrenKey)) {
            out.append(*node.opening, 0, node.opening->size() - kChildrenKey.size());
            out += "\"childrenAsHeld\":true}";
            continue;
        }
        out += *node.opening;
        append_path_items(out, *node.children);
        out += "]}";
    }
    out += "],";
    append_record_key(out, "primSteps");
    append_prim_steps(out, base.prims, now.prims);
    out += now.tail;
    out += '}';
    return out;
}

void share_report_texts(const StageReportParts& base, StageReportParts& now) {
    share_list(base.nodes, now.nodes, [](const StageReportNode& held, const StageReportNode& part) {
        return shares(held.opening, part.opening) || shares(held.children, part.children);
    }, [](const StageReportNode& held, StageReportNode& part) {
        share(held.opening, part.opening);
        share(held.children, part.children);
    });
    share_list(base.prims, now.prims, [](const StageReportPrim& held, const StageReportPrim& part) {
        return shares(held.record, part.record);
    }, [](const StageReportPrim& held, StageReportPrim& part) { share(held.record, part.record); });
}

}  // namespace tovel
