#include "tools/usd_inspector/inspector/stage_report_parts.hpp"

#include "tools/usd_inspector/inspector/json_record.hpp"

#include <cstddef>
#include <string_view>
#include <unordered_map>

namespace tovel {

namespace {

// The tree as the record writes it: each node's opening, its children, "]}".
void append_tree(std::string& out, const std::vector<StageReportNode>& nodes) {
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
        open.push_back(Open{node.children.size(), false});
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

template <class Part>
std::unordered_map<std::string_view, const Part*> by_path(const std::vector<Part>& parts) {
    std::unordered_map<std::string_view, const Part*> found;
    found.reserve(parts.size());
    for (const Part& part : parts) found.emplace(part.path, &part);
    return found;
}

bool same_text(const std::shared_ptr<const std::string>& now, const std::shared_ptr<const std::string>& base) {
    return now == base || *now == *base;
}

// `now`'s text made `base`'s when they are equal.
void share(std::shared_ptr<const std::string>& now, const std::shared_ptr<const std::string>& base) {
    if (now != base && *now == *base) now = base;
}

bool same_node(const StageReportNode& now, const StageReportNode* base) {
    return base != nullptr && same_text(now.opening, base->opening) && now.children == base->children;
}

// The steps that make `now`'s prim list from `base`'s: an old record is kept
// where it stands in both lists with the same text, passed over where `now`
// no longer has it (or has it earlier), and every other new record is given.
class PrimSteps {
public:
    explicit PrimSteps(std::string& out) : out_(out) { out_ += '['; }

    void keep() {
        if (drop_ > 0 || !put_.empty()) flush();
        ++keep_;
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

void append_prim_steps(std::string& out, const std::vector<StageReportPrim>& base,
                       const std::vector<StageReportPrim>& now) {
    std::unordered_map<std::string_view, std::size_t> now_at;
    now_at.reserve(now.size());
    for (std::size_t at = 0; at < now.size(); ++at) now_at.emplace(now[at].path, at);
    PrimSteps steps(out);
    std::size_t old = 0;
    for (std::size_t at = 0; at < now.size(); ++at) {
        // Old records `now` does not have from here on are passed over.
        while (old < base.size()) {
            const auto found = now_at.find(base[old].path);
            if (found != now_at.end() && found->second >= at) break;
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
    for (std::size_t i = 0; i < parts.prims.size(); ++i) {
        if (i > 0) out += ',';
        out += *parts.prims[i].record;
    }
    out += ']';
    out += parts.tail;
    out += '}';
    return out;
}

std::string stage_report_delta(const StageReportParts& base, const StageReportParts& now) {
    std::string out = "{";
    out += now.head;
    append_record_key(out, "rootPaths");
    out += '[';
    append_path_items(out, now.root_paths);
    out += "],";
    append_record_key(out, "nodes");
    out += '[';
    const auto base_nodes = by_path(base.nodes);
    bool any = false;
    for (const StageReportNode& node : now.nodes) {
        const auto found = base_nodes.find(node.path);
        if (same_node(node, found == base_nodes.end() ? nullptr : found->second)) continue;
        if (any) out += ',';
        any = true;
        out += *node.opening;
        append_path_items(out, node.children);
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
    const auto base_nodes = by_path(base.nodes);
    for (StageReportNode& node : now.nodes) {
        if (const auto found = base_nodes.find(node.path); found != base_nodes.end()) {
            share(node.opening, found->second->opening);
        }
    }
    const auto base_prims = by_path(base.prims);
    for (StageReportPrim& prim : now.prims) {
        if (const auto found = base_prims.find(prim.path); found != base_prims.end()) {
            share(prim.record, found->second->record);
        }
    }
}

}  // namespace tovel
