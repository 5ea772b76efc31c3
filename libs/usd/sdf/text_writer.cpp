#include "libs/usd/sdf/text_writer.hpp"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "libs/usd/sdf/list_op.hpp"
#include "libs/usd/sdf/schema.hpp"
#include "libs/usd/sdf/value_text.hpp"
#include "libs/usd/sdf/value_type_name.hpp"

namespace tovel::usd {
namespace {

// Field name -> key as the text format spells it, where they differ.
const std::unordered_map<std::string_view, std::string_view>& text_keys() {
    static const std::unordered_map<std::string_view, std::string_view> keys = {
        {"documentation", "doc"},         {"inheritPaths", "inherits"}, {"variantSetNames", "variantSets"},
        {"variantSelection", "variants"}, {"layerRelocates", "relocates"},
    };
    return keys;
}

// Fields that are structure, not metadata: written by the statement itself.
bool is_structural(const TfToken& field) {
    static const std::vector<TfToken> fields = {
        SdfFieldKeys().Specifier,       SdfFieldKeys().TypeName,        SdfFieldKeys().Custom,
        SdfFieldKeys().Variability,     SdfFieldKeys().Default,         SdfFieldKeys().TimeSamples,
        SdfFieldKeys().ConnectionPaths, SdfFieldKeys().TargetPaths,     SdfFieldKeys().Comment,
        SdfFieldKeys().SubLayers,       SdfFieldKeys().SubLayerOffsets, SdfFieldKeys().PrimOrder,
        SdfFieldKeys().PropertyOrder,   SdfChildrenKeys().PrimChildren, SdfChildrenKeys().PropertyChildren,
        SdfChildrenKeys().VariantSetChildren, SdfChildrenKeys().VariantChildren,
    };
    return std::find(fields.begin(), fields.end(), field) != fields.end();
}

// Token-valued fields the text format writes as quoted strings.
bool is_quoted_token_field(const TfToken& field) {
    static const std::vector<TfToken> fields = {
        TfToken("kind"),          TfToken("defaultPrim"),    TfToken("upAxis"),     TfToken("interpolation"),
        TfToken("colorSpace"),    TfToken("renderType"),     TfToken("bindMaterialAs"), TfToken("connectability"),
        TfToken("outputName"),    TfToken("displayUnit"),    TfToken("colorManagementSystem"),
    };
    return std::find(fields.begin(), fields.end(), field) != fields.end();
}

// Text has no spelling for some asset paths: no form holds a line break, and
// in the "@@@" form (used once a path holds '@') a trailing '@' merges with
// the closing delimiter and a trailing backslash escapes it. Such a layer
// is refused, so a save fails and keeps its data instead of writing a file
// that never reads back.
void check_asset_path(const std::string& path) {
    bool bad = path.find('\n') != std::string::npos ||
               (path.find('@') != std::string::npos && (path.back() == '@' || path.back() == '\\'));
    if (bad) throw std::runtime_error("asset path \"" + path + "\" cannot be written as text");
}

template <class Arc>
void check_arcs(const SdfListOp<Arc>& op) {
    for (auto type : {SdfListOpType::Explicit, SdfListOpType::Added, SdfListOpType::Deleted, SdfListOpType::Ordered,
                      SdfListOpType::Prepended, SdfListOpType::Appended})
        for (const auto& arc : op.GetItems(type)) check_asset_path(arc.assetPath);
}

void check_asset_paths(const VtValue& value) {
    if (value.IsHolding<SdfAssetPath>()) {
        check_asset_path(value.UncheckedGet<SdfAssetPath>().GetAssetPath());
    } else if (value.IsHolding<VtArray<SdfAssetPath>>()) {
        for (const auto& asset : value.UncheckedGet<VtArray<SdfAssetPath>>()) check_asset_path(asset.GetAssetPath());
    } else if (value.IsHolding<VtDictionary>()) {
        for (const auto& [key, item] : value.UncheckedGet<VtDictionary>()) check_asset_paths(item);
    } else if (value.IsHolding<SdfTimeSampleMap>()) {
        for (const auto& [time, sample] : value.UncheckedGet<SdfTimeSampleMap>()) check_asset_paths(sample);
    } else if (value.IsHolding<SdfReferenceListOp>()) {
        check_arcs(value.UncheckedGet<SdfReferenceListOp>());
    } else if (value.IsHolding<SdfPayloadListOp>()) {
        check_arcs(value.UncheckedGet<SdfPayloadListOp>());
    }
}

class Writer {
public:
    // Without a sink the whole text collects in the string run() returns.
    explicit Writer(const SdfLayerData& data, const SdfTextSink* sink = nullptr,
                    const SdfTextWriteHooks* hooks = nullptr)
        : data_(data), sink_(sink), hooks_(hooks) {}

    std::string run() {
        out_ = "#usda 1.0\n";
        const SdfPath& root = SdfPath::AbsoluteRootPath();
        const SdfSpecData* spec = data_.GetSpec(root);
        if (spec) layer_metadata(*spec);
        auto children = data_.GetAs<TfTokenVector>(root, SdfChildrenKeys().PrimChildren);
        if (auto order = data_.GetAs<TfTokenVector>(root, SdfFieldKeys().PrimOrder); !order.empty()) {
            out_ += "\nreorder rootPrims = ";
            name_list(order);
            out_ += '\n';
        }
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            pending_.push_back(Task{Task::Kind::Prim, root.AppendChild(*it), 0});
            pending_.push_back(Task{Task::Kind::BlankLine});
        }
        drain();
        flush(0);
        return std::move(out_);
    }

private:
    void indent(int level) { out_.append(std::size_t(level) * 4, ' '); }

    void name_list(const TfTokenVector& names) {
        out_ += '[';
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i) out_ += ", ";
            out_ += SdfQuoteString(names[i].GetString());
        }
        out_ += ']';
    }

    void layer_metadata(const SdfSpecData& spec) {
        std::string body;
        std::swap(body, out_);
        if (const VtValue* comment = spec.find(SdfFieldKeys().Comment); comment && comment->IsHolding<std::string>()) {
            indent(1);
            out_ += SdfQuoteString(comment->UncheckedGet<std::string>()) + "\n";
        }
        metadata_fields(spec, 1);
        auto paths = data_.GetAs<SdfStringVector>(SdfPath::AbsoluteRootPath(), SdfFieldKeys().SubLayers);
        auto offsets = data_.GetAs<SdfLayerOffsetVector>(SdfPath::AbsoluteRootPath(), SdfFieldKeys().SubLayerOffsets);
        if (!paths.empty()) {
            indent(1);
            out_ += "subLayers = [\n";
            for (std::size_t i = 0; i < paths.size(); ++i) {
                indent(2);
                out_ += SdfQuoteAssetPath(paths[i]);
                if (i < offsets.size() && !offsets[i].IsIdentity())
                    out_ += " (offset = " + SdfFormatDouble(offsets[i].offset) + "; scale = " +
                            SdfFormatDouble(offsets[i].scale) + ")";
                out_ += i + 1 < paths.size() ? ",\n" : "\n";
            }
            indent(1);
            out_ += "]\n";
        }
        std::string meta = std::move(out_);
        out_ = std::move(body);
        if (!meta.empty()) out_ += "(\n" + meta + ")\n";
    }

    // Writes every metadata field of `spec` at `level`.
    void metadata_fields(const SdfSpecData& spec, int level) {
        std::vector<std::pair<TfToken, const VtValue*>> fields;
        for (const auto& [name, value] : spec.fields)
            if (!is_structural(name)) fields.emplace_back(name, &value);
        std::sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [name, value] : fields) metadata_field(name, *value, level);
    }

    static std::string key_of(const TfToken& field) {
        auto it = text_keys().find(field.GetString());
        return it == text_keys().end() ? field.GetString() : std::string(it->second);
    }

    template <class T>
    void list_op_field(const std::string& key, const SdfListOp<T>& op, int level) {
        auto items = [&](const std::vector<T>& list) {
            std::string text;
            if (list.empty()) return std::string("None");
            SdfAppendValueText(text, VtValue(list));
            return text;
        };
        if (op.IsExplicit()) {
            indent(level);
            out_ += key + " = " + items(op.GetExplicitItems()) + "\n";
            return;
        }
        auto part = [&](const char* keyword, const std::vector<T>& list) {
            if (list.empty()) return;
            indent(level);
            out_ += std::string(keyword) + " " + key + " = " + items(list) + "\n";
        };
        part("delete", op.GetDeletedItems());
        part("add", op.GetAddedItems());
        part("prepend", op.GetPrependedItems());
        part("append", op.GetAppendedItems());
        part("reorder", op.GetOrderedItems());
    }

    void dictionary(const VtDictionary& dict, int level) {
        out_ += "{\n";
        for (const auto& [key, value] : dict) {
            std::string key_text = SdfPath::IsValidIdentifier(key) ? key : SdfQuoteString(key);
            if (value.IsHolding<VtDictionary>()) {
                indent(level + 1);
                out_ += "dictionary " + key_text + " = ";
                dictionary(value.UncheckedGet<VtDictionary>(), level + 1);
                out_ += '\n';
                continue;
            }
            auto type = SdfValueTypeName::FindForValue(value);
            if (!type) continue;  // no text form for this type inside a dictionary
            indent(level + 1);
            out_ += type.GetAsString() + " " + key_text + " = ";
            SdfAppendValueText(out_, value);
            out_ += '\n';
        }
        indent(level);
        out_ += '}';
    }

    void metadata_field(const TfToken& field, const VtValue& value, int level) {
        std::string key = key_of(field);
        if (value.IsHolding<SdfTokenListOp>()) return list_op_field(key, value.UncheckedGet<SdfTokenListOp>(), level);
        if (value.IsHolding<SdfStringListOp>()) return list_op_field(key, value.UncheckedGet<SdfStringListOp>(), level);
        if (value.IsHolding<SdfPathListOp>()) return list_op_field(key, value.UncheckedGet<SdfPathListOp>(), level);
        if (value.IsHolding<SdfReferenceListOp>()) return list_op_field(key, value.UncheckedGet<SdfReferenceListOp>(), level);
        if (value.IsHolding<SdfPayloadListOp>()) return list_op_field(key, value.UncheckedGet<SdfPayloadListOp>(), level);
        indent(level);
        out_ += key + " = ";
        if (value.IsHolding<VtDictionary>()) {
            dictionary(value.UncheckedGet<VtDictionary>(), level);
        } else if (value.IsHolding<bool>()) {
            out_ += value.UncheckedGet<bool>() ? "true" : "false";
        } else if (value.IsHolding<TfToken>() && !is_quoted_token_field(field) &&
                   SdfPath::IsValidIdentifier(value.UncheckedGet<TfToken>().GetString()) &&
                   value.UncheckedGet<TfToken>().GetString() != "None") {
            // Bare, as symmetryFunction is written, and so a field without a
            // known type reads back as a token rather than a string.
            out_ += value.UncheckedGet<TfToken>().GetString();
        } else if (value.IsHolding<SdfVariantSelectionMap>()) {
            out_ += "{\n";
            for (const auto& [set, selection] : value.UncheckedGet<SdfVariantSelectionMap>()) {
                indent(level + 1);
                out_ += "string " + (SdfPath::IsValidIdentifier(set) ? set : SdfQuoteString(set)) + " = " +
                        SdfQuoteString(selection) + "\n";
            }
            indent(level);
            out_ += '}';
        } else if (value.IsHolding<double>()) {
            // "1.0", not "1": a field without a known type reads back by its form.
            std::string number = SdfFormatDouble(value.UncheckedGet<double>());
            if (number.find_first_of(".eEn") == std::string::npos) number += ".0";
            out_ += number;
        } else if (!SdfAppendValueText(out_, value)) {
            out_ += "None";
        }
        out_ += '\n';
    }

    void spec_metadata(const SdfSpecData& spec, int level) {
        std::string body;
        std::swap(body, out_);
        if (const VtValue* comment = spec.find(SdfFieldKeys().Comment); comment && comment->IsHolding<std::string>()) {
            indent(level + 1);
            out_ += SdfQuoteString(comment->UncheckedGet<std::string>()) + "\n";
        }
        metadata_fields(spec, level + 1);
        std::string meta = std::move(out_);
        out_ = std::move(body);
        if (meta.empty()) return;
        out_ += " (\n" + meta;
        indent(level);
        out_ += ')';
    }

    // Prims nest as deep as paths go, so the walk keeps its own stack of
    // what is left to write instead of recursing: a task writes its own
    // opening text and pushes what comes inside it, its closing text first.
    struct Task {
        enum class Kind { BlankLine, Close, Prim, Contents, VariantSet, Variant } kind;
        SdfPath path{};  // the prim, the variant, or the prim of a variant set
        int level = 0;
        TfToken name{};  // the variant set's name, or the variant's
        bool closes_prim = false;  // a Close ending the prim at `path`
    };

    // Hands what is written so far to the sink once it holds `at_least`
    // bytes. Only called between tasks: inside one, out_ may hold a metadata
    // block that is wrapped before it joins the text.
    void flush(std::size_t at_least) {
        if (!sink_ || out_.size() < at_least || out_.empty()) return;
        (*sink_)(out_);
        out_.clear();
    }

    void drain() {
        constexpr std::size_t kPiece = 64 * 1024;
        while (!pending_.empty()) {
            flush(kPiece);
            Task task = std::move(pending_.back());
            pending_.pop_back();
            switch (task.kind) {
            case Task::Kind::BlankLine: out_ += '\n'; break;
            case Task::Kind::Close:
                indent(task.level);
                out_ += "}\n";
                if (task.closes_prim && hooks_ && hooks_->after_prim) hooks_->after_prim(task.path);
                break;
            case Task::Kind::Prim: prim(task.path, task.level); break;
            case Task::Kind::Contents:
                contents(task.path, task.level);
                if (hooks_ && hooks_->after_contents && data_.GetSpecType(task.path) == SdfSpecType::Prim)
                    hooks_->after_contents(task.path);
                break;
            case Task::Kind::VariantSet: variant_set(task.path, task.name.GetString(), task.level); break;
            case Task::Kind::Variant: variant(task.path, task.name.GetString(), task.level); break;
            }
        }
    }

    void push_close(int level) { pending_.push_back(Task{Task::Kind::Close, {}, level}); }

    void prim(const SdfPath& path, int level) {
        if (hooks_ && hooks_->before_prim) {
            hooks_->before_prim(path);
            check_prim(path);
        }
        const SdfSpecData* spec = data_.GetSpec(path);
        if (!spec) return;
        indent(level);
        auto specifier = data_.GetAs<SdfSpecifier>(path, SdfFieldKeys().Specifier, SdfSpecifier::Over);
        out_ += SdfSpecifierText(specifier);
        auto type = data_.GetAs<TfToken>(path, SdfFieldKeys().TypeName);
        if (!type.IsEmpty()) out_ += " " + type.GetString();
        out_ += " " + SdfQuoteString(path.GetName());
        spec_metadata(*spec, level);
        out_ += '\n';
        indent(level);
        out_ += "{\n";
        pending_.push_back(Task{Task::Kind::Close, path, level, {}, true});
        pending_.push_back(Task{Task::Kind::Contents, path, level + 1});
    }

    // The checks of check_layer for one prim made by a hook.
    void check_prim(const SdfPath& path) const {
        const SdfSpecData* spec = data_.GetSpec(path);
        if (!spec) return;
        for (const auto& [field, value] : spec->fields) check_asset_paths(value);
        for (const auto& name : data_.GetAs<TfTokenVector>(path, SdfChildrenKeys().PropertyChildren))
            if (const SdfSpecData* property = data_.GetSpec(path.AppendProperty(name)))
                for (const auto& [field, value] : property->fields) check_asset_paths(value);
    }

    // The body of a prim or variant: properties, child prims, variant sets.
    // Properties are written at once; child prims and variant sets are
    // queued, a blank line between any two parts.
    void contents(const SdfPath& path, int level) {
        bool any = false;
        auto separate = [&] {
            if (any) out_ += '\n';
            any = true;
        };
        if (auto order = data_.GetAs<TfTokenVector>(path, SdfFieldKeys().PrimOrder); !order.empty()) {
            separate();
            indent(level);
            out_ += "reorder nameChildren = ";
            name_list(order);
            out_ += '\n';
        }
        if (auto order = data_.GetAs<TfTokenVector>(path, SdfFieldKeys().PropertyOrder); !order.empty()) {
            separate();
            indent(level);
            out_ += "reorder properties = ";
            name_list(order);
            out_ += '\n';
        }
        auto properties = data_.GetAs<TfTokenVector>(path, SdfChildrenKeys().PropertyChildren);
        if (!properties.empty()) separate();
        for (const auto& name : properties) property(path.AppendProperty(name), level);

        std::vector<Task> inside;
        auto add = [&](Task task) {
            if (any) inside.push_back(Task{Task::Kind::BlankLine});
            any = true;
            inside.push_back(std::move(task));
        };
        for (const auto& name : data_.GetAs<TfTokenVector>(path, SdfChildrenKeys().PrimChildren))
            add(Task{Task::Kind::Prim, path.AppendChild(name), level});
        for (const auto& set : data_.GetAs<TfTokenVector>(path, SdfChildrenKeys().VariantSetChildren))
            add(Task{Task::Kind::VariantSet, path, level, set});
        pending_.insert(pending_.end(), std::make_move_iterator(inside.rbegin()),
                        std::make_move_iterator(inside.rend()));
    }

    void variant_set(const SdfPath& prim_path, const std::string& set, int level) {
        SdfPath set_path = prim_path.AppendVariantSelection(set, "");
        indent(level);
        out_ += "variantSet " + SdfQuoteString(set) + " = {\n";
        push_close(level);
        auto variants = data_.GetAs<TfTokenVector>(set_path, SdfChildrenKeys().VariantChildren);
        for (auto it = variants.rbegin(); it != variants.rend(); ++it)
            pending_.push_back(Task{Task::Kind::Variant, prim_path.AppendVariantSelection(set, it->GetString()),
                                    level + 1, *it});
    }

    void variant(const SdfPath& variant_path, const std::string& name, int level) {
        const SdfSpecData* spec = data_.GetSpec(variant_path);
        if (!spec) return;
        indent(level);
        out_ += SdfQuoteString(name);
        spec_metadata(*spec, level);
        out_ += " {\n";
        push_close(level);
        pending_.push_back(Task{Task::Kind::Contents, variant_path, level + 1});
    }

    void path_items(const SdfPathVector& paths, int level) {
        if (paths.empty()) {
            out_ += "None";
            return;
        }
        if (paths.size() == 1) {
            out_ += "<" + paths[0].GetString() + ">";
            return;
        }
        out_ += "[\n";
        for (const auto& p : paths) {
            indent(level + 1);
            out_ += "<" + p.GetString() + ">,\n";
        }
        indent(level);
        out_ += ']';
    }

    // `head` is the declaration ("custom rel foo", "float3 a.connect").
    void path_list_op_lines(const std::string& head, const SdfPathListOp& op, int level) {
        auto part = [&](const char* keyword, const SdfPathVector& list) {
            if (list.empty()) return;
            indent(level);
            out_ += std::string(keyword) + " " + head + " = ";
            path_items(list, level);
            out_ += '\n';
        };
        part("delete", op.GetDeletedItems());
        part("add", op.GetAddedItems());
        part("prepend", op.GetPrependedItems());
        part("append", op.GetAppendedItems());
        part("reorder", op.GetOrderedItems());
    }

    void property(const SdfPath& path, int level) {
        const SdfSpecData* spec = data_.GetSpec(path);
        if (!spec) return;
        bool custom = data_.GetAs<bool>(path, SdfFieldKeys().Custom, false);
        bool relationship = spec->type() == SdfSpecType::Relationship;
        auto variability = data_.GetAs<SdfVariability>(
            path, SdfFieldKeys().Variability, relationship ? SdfVariability::Uniform : SdfVariability::Varying);
        const std::string& name = path.GetName();
        if (relationship) {
            std::string head = std::string(custom ? "custom " : "") + (variability == SdfVariability::Varying ? "varying " : "") +
                               "rel " + name;
            auto op = data_.GetAs<SdfPathListOp>(path, SdfFieldKeys().TargetPaths);
            indent(level);
            out_ += head;
            if (spec->find(SdfFieldKeys().TargetPaths) && op.IsExplicit()) {
                out_ += " = ";
                path_items(op.GetExplicitItems(), level);
            }
            spec_metadata(*spec, level);
            out_ += '\n';
            if (!op.IsExplicit()) path_list_op_lines("rel " + name, op, level);
            if (const VtValue* target = spec->find(SdfFieldKeys().Default); target && target->IsHolding<SdfPath>()) {
                indent(level);
                out_ += head + ".default = ";
                path_items({target->UncheckedGet<SdfPath>()}, level);
                out_ += '\n';
            }
            return;
        }
        // Older spellings are read as declared but written with their current name.
        auto type = data_.GetAs<TfToken>(path, SdfFieldKeys().TypeName);
        if (auto known = SdfValueTypeName::Find(type.GetString())) type = known.GetCanonical().GetAsToken();
        std::string decl = type.GetString() + " " + name;
        std::string head = std::string(custom ? "custom " : "") + (variability == SdfVariability::Uniform ? "uniform " : "") + decl;
        indent(level);
        out_ += head;
        if (const VtValue* value = spec->find(SdfFieldKeys().Default)) {
            out_ += " = ";
            if (!SdfAppendValueText(out_, *value)) out_ += "None";
        }
        spec_metadata(*spec, level);
        out_ += '\n';
        if (const VtValue* samples = spec->find(SdfFieldKeys().TimeSamples); samples && samples->IsHolding<SdfTimeSampleMap>()) {
            indent(level);
            out_ += head + ".timeSamples = {\n";
            for (const auto& [time, value] : samples->UncheckedGet<SdfTimeSampleMap>()) {
                indent(level + 1);
                out_ += SdfFormatDouble(time) + ": ";
                if (!SdfAppendValueText(out_, value)) out_ += "None";
                out_ += ",\n";
            }
            indent(level);
            out_ += "}\n";
        }
        if (const VtValue* connections = spec->find(SdfFieldKeys().ConnectionPaths);
            connections && connections->IsHolding<SdfPathListOp>()) {
            const auto& op = connections->UncheckedGet<SdfPathListOp>();
            if (op.IsExplicit()) {
                indent(level);
                out_ += head + ".connect = ";
                path_items(op.GetExplicitItems(), level);
                out_ += '\n';
            } else {
                path_list_op_lines(decl + ".connect", op, level);
            }
        }
    }

    const SdfLayerData& data_;
    const SdfTextSink* sink_;
    const SdfTextWriteHooks* hooks_;
    std::string out_;
    std::vector<Task> pending_;
};

void check_layer(const SdfLayerData& data) {
    for (const auto& [path, spec] : data.specs())
        for (const auto& [field, value] : spec.fields) check_asset_paths(value);
    for (const auto& sublayer : data.GetAs<SdfStringVector>(SdfPath::AbsoluteRootPath(), SdfFieldKeys().SubLayers))
        check_asset_path(sublayer);
}

}  // namespace

std::string SdfWriteTextLayer(const SdfLayerData& data) {
    check_layer(data);
    return Writer(data).run();
}

void SdfWriteTextLayer(const SdfLayerData& data, const SdfTextSink& sink) {
    check_layer(data);
    Writer(data, &sink).run();
}

void SdfWriteTextLayer(const SdfLayerData& data, const SdfTextSink& sink, const SdfTextWriteHooks& hooks) {
    // Prims are checked as the hooks make them; the layer's own fields now.
    if (const SdfSpecData* root = data.GetSpec(SdfPath::AbsoluteRootPath()))
        for (const auto& [field, value] : root->fields) check_asset_paths(value);
    for (const auto& sublayer : data.GetAs<SdfStringVector>(SdfPath::AbsoluteRootPath(), SdfFieldKeys().SubLayers))
        check_asset_path(sublayer);
    Writer(data, &sink, &hooks).run();
}

}  // namespace tovel::usd
