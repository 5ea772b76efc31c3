#include "libs/usd/sdf/text_writer.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "libs/usd/sdf/list_op.hpp"
#include "libs/usd/sdf/schema.hpp"
#include "libs/usd/sdf/value_text.hpp"
#include "libs/usd/sdf/value_type_name.hpp"

namespace tovel::usd {
namespace {

// Field name -> key as the text format spells it, where they differ.
std::string_view text_key(const TfToken& field) {
    static const std::pair<TfToken, std::string_view> keys[] = {
        {TfToken("documentation"), "doc"},         {TfToken("inheritPaths"), "inherits"},
        {TfToken("variantSetNames"), "variantSets"}, {TfToken("variantSelection"), "variants"},
        {TfToken("layerRelocates"), "relocates"},
    };
    for (const auto& [name, key] : keys)
        if (name == field) return key;
    return field.GetString();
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

// The field's value when it holds a T, else null (the spec may be null).
template <class T>
const T* field_as(const SdfSpecData* spec, const TfToken& name) {
    const VtValue* value = spec ? spec->find(name) : nullptr;
    return value && value->IsHolding<T>() ? &value->UncheckedGet<T>() : nullptr;
}

// An empty list for fields that are not there.
template <class T>
const std::vector<T>& list_field(const SdfSpecData* spec, const TfToken& name) {
    static const std::vector<T> none;
    const std::vector<T>* list = field_as<std::vector<T>>(spec, name);
    return list ? *list : none;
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
    SdfTextValueType type = SdfTextTypeOf(value);
    switch (type.kind) {
        case SdfTextValueKind::Typed:
            if (type.value_kind != SdfValueKind::Asset) return;
            if (!type.array) check_asset_path(value.UncheckedGet<SdfAssetPath>().GetAssetPath());
            else
                for (const auto& asset : value.UncheckedGet<VtArray<SdfAssetPath>>()) check_asset_path(asset.GetAssetPath());
            return;
        case SdfTextValueKind::Dictionary:
            for (const auto& [key, item] : value.UncheckedGet<VtDictionary>()) check_asset_paths(item);
            return;
        case SdfTextValueKind::TimeSampleMap:
            for (const auto& [time, sample] : value.UncheckedGet<SdfTimeSampleMap>()) check_asset_paths(sample);
            return;
        case SdfTextValueKind::ReferenceListOp: return check_arcs(value.UncheckedGet<SdfReferenceListOp>());
        case SdfTextValueKind::PayloadListOp: return check_arcs(value.UncheckedGet<SdfPayloadListOp>());
        default: return;
    }
}

// Where each prim and property of a layer sits under its parent, found in
// one pass over the layer's entries. Looking a child up by its path instead
// interns the path again (a lock and a shared table for every property),
// which took a third of the writer's time on large layers. Only for a layer
// that does not change while it is written: the index holds its entries.
class ChildIndex {
public:
    explicit ChildIndex(const SdfLayerData& data) {
        std::size_t buckets = std::bit_ceil(std::max<std::size_t>(16, data.size() * 2));
        slots_.resize(buckets);
        mask_ = buckets - 1;
        for (const auto& entry : data.specs()) {
            bool property = entry.path.IsPrimPropertyPath();
            if (!property && !entry.path.IsPrimPath()) continue;
            SdfPath parent = entry.path.GetParentPath();
            const TfToken& name = entry.path.GetNameToken();
            std::size_t hash = hash_of(parent, name, property);
            std::size_t i = hash & mask_;
            while (slots_[i].entry) i = (i + 1) & mask_;
            slots_[i] = Slot{hash, std::move(parent), &name, property, &entry};
        }
    }

    // The prim (or property) `name` under `parent`, or null.
    const SdfLayerData::Entry* find(const SdfPath& parent, const TfToken& name, bool property) const {
        std::size_t hash = hash_of(parent, name, property);
        for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (!slot.entry) return nullptr;
            // The slot's own fields first: the name lives in the path's node.
            if (slot.hash == hash && slot.property == property && slot.parent == parent && *slot.name == name)
                return slot.entry;
        }
    }

private:
    struct Slot {
        std::size_t hash = 0;
        SdfPath parent;
        const TfToken* name = nullptr;
        bool property = false;
        const SdfLayerData::Entry* entry = nullptr;
    };
    static std::size_t hash_of(const SdfPath& parent, const TfToken& name, bool property) {
        std::size_t h = (parent.Hash() * 0x9e3779b97f4a7c15ull) ^ (name.Hash() + std::size_t(property));
        h *= 0xbf58476d1ce4e5b9ull;
        return h ^ (h >> 31);
    }

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
};

class Writer {
public:
    // Without a sink the whole text collects in the string run() returns.
    explicit Writer(const SdfLayerData& data, const SdfTextSink* sink = nullptr,
                    const SdfTextWriteHooks* hooks = nullptr)
        : data_(data), sink_(sink), hooks_(hooks) {
        if (!hooks_) index_.emplace(data_);
    }

    std::string run() {
        // A sink gets pieces of about kPiece bytes: room for one, and a
        // prim's text past its end, saves growing the buffer.
        if (sink_) out_.reserve(2 * kPiece);
        out_ = "#usda 1.0\n";
        const SdfPath& root = SdfPath::AbsoluteRootPath();
        const SdfSpecData* spec = data_.GetSpec(root);
        if (spec) layer_metadata(*spec);
        // A copy: hooks may change the root's fields while it is walked.
        TfTokenVector children = list_field<TfToken>(spec, SdfChildrenKeys().PrimChildren);
        if (const auto& order = list_field<TfToken>(spec, SdfFieldKeys().PrimOrder); !order.empty()) {
            out_ += "\nreorder rootPrims = ";
            name_list(order);
            out_ += '\n';
        }
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            pending_.push_back(child_prim(root, *it, 0));
            pending_.push_back(Task{Task::Kind::BlankLine});
        }
        drain();
        flush(0);
        return std::move(out_);
    }

private:
    static constexpr std::size_t kPiece = 64 * 1024;

    void indent(int level) { out_.append(std::size_t(level) * 4, ' '); }

    void name_list(const TfTokenVector& names) {
        out_ += '[';
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i) out_ += ", ";
            SdfAppendQuotedString(out_, names[i].GetString());
        }
        out_ += ']';
    }

    void path_text(const SdfPath& path) {
        out_ += '<';
        out_ += path.GetString();
        out_ += '>';
    }

    void layer_metadata(const SdfSpecData& spec) {
        // The block goes in place and is taken back out when nothing was
        // written inside it.
        std::size_t open = out_.size();
        out_ += "(\n";
        std::size_t inside = out_.size();
        SpecFields fields = sort_fields(spec);
        if (const std::string* comment = as<std::string>(fields.comment)) {
            indent(1);
            SdfAppendQuotedString(out_, *comment);
            out_ += '\n';
        }
        metadata_fields(1);
        const auto& paths = list_field<std::string>(&spec, SdfFieldKeys().SubLayers);
        const auto& offsets = list_field<SdfLayerOffset>(&spec, SdfFieldKeys().SubLayerOffsets);
        if (!paths.empty()) {
            indent(1);
            out_ += "subLayers = [\n";
            for (std::size_t i = 0; i < paths.size(); ++i) {
                indent(2);
                SdfAppendQuotedAssetPath(out_, paths[i]);
                if (i < offsets.size() && !offsets[i].IsIdentity()) {
                    out_ += " (offset = ";
                    SdfAppendDouble(out_, offsets[i].offset);
                    out_ += "; scale = ";
                    SdfAppendDouble(out_, offsets[i].scale);
                    out_ += ')';
                }
                out_ += i + 1 < paths.size() ? ",\n" : "\n";
            }
            indent(1);
            out_ += "]\n";
        }
        if (out_.size() == inside) out_.resize(open);
        else out_ += ")\n";
    }

    template <class T>
    static const T* as(const VtValue* value) {
        return value && value->IsHolding<T>() ? &value->UncheckedGet<T>() : nullptr;
    }

    // The fields a spec's statement writes itself, found in one pass that
    // also lists its metadata, by name, in fields_.
    struct SpecFields {
        const VtValue* specifier = nullptr;
        const VtValue* type_name = nullptr;
        const VtValue* custom = nullptr;
        const VtValue* variability = nullptr;
        const VtValue* default_value = nullptr;
        const VtValue* time_samples = nullptr;
        const VtValue* connections = nullptr;
        const VtValue* targets = nullptr;
        const VtValue* comment = nullptr;
    };
    SpecFields sort_fields(const SdfSpecData& spec) {
        const SdfFieldKeysType& keys = SdfFieldKeys();
        SpecFields found;
        fields_.clear();
        for (const auto& [name, value] : spec.fields) {
            if (name == keys.Specifier) found.specifier = &value;
            else if (name == keys.TypeName) found.type_name = &value;
            else if (name == keys.Custom) found.custom = &value;
            else if (name == keys.Variability) found.variability = &value;
            else if (name == keys.Default) found.default_value = &value;
            else if (name == keys.TimeSamples) found.time_samples = &value;
            else if (name == keys.ConnectionPaths) found.connections = &value;
            else if (name == keys.TargetPaths) found.targets = &value;
            else if (name == keys.Comment) found.comment = &value;
            else if (!is_structural(name)) fields_.emplace_back(&name, &value);
        }
        std::sort(fields_.begin(), fields_.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
        return found;
    }

    // Writes the metadata sort_fields listed at `level`.
    void metadata_fields(int level) {
        for (const auto& [name, value] : fields_) metadata_field(*name, *value, level);
    }

    template <class T>
    void list_op_field(std::string_view key, const SdfListOp<T>& op, int level) {
        auto items = [&](const std::vector<T>& list) {
            if (list.empty()) out_ += "None";
            else SdfAppendItemsText(out_, list);
        };
        if (op.IsExplicit()) {
            indent(level);
            out_ += key;
            out_ += " = ";
            items(op.GetExplicitItems());
            out_ += '\n';
            return;
        }
        auto part = [&](std::string_view keyword, const std::vector<T>& list) {
            if (list.empty()) return;
            indent(level);
            out_ += keyword;
            out_ += ' ';
            out_ += key;
            out_ += " = ";
            items(list);
            out_ += '\n';
        };
        part("delete", op.GetDeletedItems());
        part("add", op.GetAddedItems());
        part("prepend", op.GetPrependedItems());
        part("append", op.GetAppendedItems());
        part("reorder", op.GetOrderedItems());
    }

    // A key, bare when it is an identifier.
    void key_text(const std::string& key) {
        if (SdfPath::IsValidIdentifier(key)) out_ += key;
        else SdfAppendQuotedString(out_, key);
    }

    void dictionary(const VtDictionary& dict, int level) {
        out_ += "{\n";
        for (const auto& [key, value] : dict) {
            SdfTextValueType type = SdfTextTypeOf(value);
            if (type.kind == SdfTextValueKind::Dictionary) {
                indent(level + 1);
                out_ += "dictionary ";
                key_text(key);
                out_ += " = ";
                dictionary(value.UncheckedGet<VtDictionary>(), level + 1);
                out_ += '\n';
                continue;
            }
            if (type.kind != SdfTextValueKind::Typed) continue;  // no text form for this type inside a dictionary
            indent(level + 1);
            out_ += type.name.GetAsToken().GetString();
            out_ += ' ';
            key_text(key);
            out_ += " = ";
            SdfAppendValueText(out_, value);
            out_ += '\n';
        }
        indent(level);
        out_ += '}';
    }

    void metadata_field(const TfToken& field, const VtValue& value, int level) {
        std::string_view key = text_key(field);
        SdfTextValueType type = SdfTextTypeOf(value);
        switch (type.kind) {
            case SdfTextValueKind::TokenListOp: return list_op_field(key, value.UncheckedGet<SdfTokenListOp>(), level);
            case SdfTextValueKind::StringListOp: return list_op_field(key, value.UncheckedGet<SdfStringListOp>(), level);
            case SdfTextValueKind::PathListOp: return list_op_field(key, value.UncheckedGet<SdfPathListOp>(), level);
            case SdfTextValueKind::ReferenceListOp:
                return list_op_field(key, value.UncheckedGet<SdfReferenceListOp>(), level);
            case SdfTextValueKind::PayloadListOp:
                return list_op_field(key, value.UncheckedGet<SdfPayloadListOp>(), level);
            default: break;
        }
        indent(level);
        out_ += key;
        out_ += " = ";
        if (type.kind == SdfTextValueKind::Dictionary) {
            dictionary(value.UncheckedGet<VtDictionary>(), level);
        } else if (type.is(SdfValueKind::Bool)) {
            out_ += value.UncheckedGet<bool>() ? "true" : "false";
        } else if (type.is(SdfValueKind::Token) && !is_quoted_token_field(field) &&
                   SdfPath::IsValidIdentifier(value.UncheckedGet<TfToken>().GetString()) &&
                   value.UncheckedGet<TfToken>().GetString() != "None") {
            // Bare, as symmetryFunction is written, and so a field without a
            // known type reads back as a token rather than a string.
            out_ += value.UncheckedGet<TfToken>().GetString();
        } else if (type.kind == SdfTextValueKind::VariantSelectionMap) {
            out_ += "{\n";
            for (const auto& [set, selection] : value.UncheckedGet<SdfVariantSelectionMap>()) {
                indent(level + 1);
                out_ += "string ";
                key_text(set);
                out_ += " = ";
                SdfAppendQuotedString(out_, selection);
                out_ += '\n';
            }
            indent(level);
            out_ += '}';
        } else if (type.is(SdfValueKind::Double)) {
            // "1.0", not "1": a field without a known type reads back by its form.
            std::size_t number = out_.size();
            SdfAppendDouble(out_, value.UncheckedGet<double>());
            if (out_.find_first_of(".eEn", number) == std::string::npos) out_ += ".0";
        } else if (!SdfAppendValueText(out_, value)) {
            out_ += "None";
        }
        out_ += '\n';
    }

    // The metadata block of the spec sort_fields last saw.
    void spec_metadata(const SpecFields& fields, int level) {
        // As for the layer's block: written in place, taken back when empty.
        std::size_t open = out_.size();
        out_ += " (\n";
        std::size_t inside = out_.size();
        if (const std::string* comment = as<std::string>(fields.comment)) {
            indent(level + 1);
            SdfAppendQuotedString(out_, *comment);
            out_ += '\n';
        }
        metadata_fields(level + 1);
        if (out_.size() == inside) {
            out_.resize(open);
            return;
        }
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
        const SdfSpecData* spec = nullptr;  // the spec at `path` of a Prim or Contents, when known
    };

    // The task writing prim `name` under `parent`.
    Task child_prim(const SdfPath& parent, const TfToken& name, int level) const {
        if (index_)
            if (const auto* entry = index_->find(parent, name, false))
                return Task{Task::Kind::Prim, entry->path, level, {}, false, &entry->spec};
        return Task{Task::Kind::Prim, parent.AppendChild(name), level};
    }

    // Hands what is written so far to the sink once it holds `at_least`
    // bytes. Only called between tasks: inside one, out_ may hold a metadata
    // block that is taken back out.
    void flush(std::size_t at_least) {
        if (!sink_ || out_.size() < at_least || out_.empty()) return;
        (*sink_)(out_);
        out_.clear();
    }

    void drain() {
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
            case Task::Kind::Prim: prim(task.path, task.level, task.spec); break;
            case Task::Kind::Contents:
                contents(task.path, task.level, task.spec);
                if (hooks_ && hooks_->after_contents && data_.GetSpecType(task.path) == SdfSpecType::Prim)
                    hooks_->after_contents(task.path);
                break;
            case Task::Kind::VariantSet: variant_set(task.path, task.name.GetString(), task.level); break;
            case Task::Kind::Variant: variant(task.path, task.name.GetString(), task.level); break;
            }
        }
    }

    void push_close(int level) { pending_.push_back(Task{Task::Kind::Close, {}, level}); }

    void prim(const SdfPath& path, int level, const SdfSpecData* spec) {
        if (hooks_ && hooks_->before_prim) {
            hooks_->before_prim(path);
            check_prim(path);
        }
        if (!spec) spec = data_.GetSpec(path);
        if (!spec) return;
        indent(level);
        SpecFields fields = sort_fields(*spec);
        const auto* specifier = as<SdfSpecifier>(fields.specifier);
        out_ += SdfSpecifierText(specifier ? *specifier : SdfSpecifier::Over);
        if (const auto* type = as<TfToken>(fields.type_name); type && !type->IsEmpty()) {
            out_ += ' ';
            out_ += type->GetString();
        }
        out_ += ' ';
        SdfAppendQuotedString(out_, path.GetName());
        spec_metadata(fields, level);
        out_ += '\n';
        indent(level);
        out_ += "{\n";
        pending_.push_back(Task{Task::Kind::Close, path, level, {}, true});
        // A hook may add specs before the contents are written, which can
        // move this one.
        pending_.push_back(Task{Task::Kind::Contents, path, level + 1, {}, false, hooks_ ? nullptr : spec});
    }

    // The checks of check_layer for one prim made by a hook.
    void check_prim(const SdfPath& path) const {
        const SdfSpecData* spec = data_.GetSpec(path);
        if (!spec) return;
        for (const auto& [field, value] : spec->fields) check_asset_paths(value);
        for (const auto& name : list_field<TfToken>(spec, SdfChildrenKeys().PropertyChildren))
            if (const SdfSpecData* property = data_.GetSpec(path.AppendProperty(name)))
                for (const auto& [field, value] : property->fields) check_asset_paths(value);
    }

    // The body of a prim or variant: properties, child prims, variant sets.
    // Properties are written at once; child prims and variant sets are
    // queued, a blank line between any two parts.
    void contents(const SdfPath& path, int level, const SdfSpecData* spec) {
        if (!spec) spec = data_.GetSpec(path);
        if (!spec) return;
        bool any = false;
        auto separate = [&] {
            if (any) out_ += '\n';
            any = true;
        };
        if (const auto& order = list_field<TfToken>(spec, SdfFieldKeys().PrimOrder); !order.empty()) {
            separate();
            indent(level);
            out_ += "reorder nameChildren = ";
            name_list(order);
            out_ += '\n';
        }
        if (const auto& order = list_field<TfToken>(spec, SdfFieldKeys().PropertyOrder); !order.empty()) {
            separate();
            indent(level);
            out_ += "reorder properties = ";
            name_list(order);
            out_ += '\n';
        }
        const auto& properties = list_field<TfToken>(spec, SdfChildrenKeys().PropertyChildren);
        if (!properties.empty()) separate();
        for (const auto& name : properties) {
            if (!index_) {
                SdfPath property_path = path.AppendProperty(name);
                property(property_path, data_.GetSpec(property_path), level);
            } else if (const auto* entry = index_->find(path, name, true)) {
                property(entry->path, &entry->spec, level);
            }
        }

        std::size_t first = pending_.size();
        auto add = [&](Task task) {
            if (any) pending_.push_back(Task{Task::Kind::BlankLine});
            any = true;
            pending_.push_back(std::move(task));
        };
        for (const auto& name : list_field<TfToken>(spec, SdfChildrenKeys().PrimChildren))
            add(child_prim(path, name, level));
        for (const auto& set : list_field<TfToken>(spec, SdfChildrenKeys().VariantSetChildren))
            add(Task{Task::Kind::VariantSet, path, level, set});
        // Queued in writing order; the stack pops from its end.
        std::reverse(pending_.begin() + std::ptrdiff_t(first), pending_.end());
    }

    void variant_set(const SdfPath& prim_path, const std::string& set, int level) {
        SdfPath set_path = prim_path.AppendVariantSelection(set, "");
        indent(level);
        out_ += "variantSet ";
        SdfAppendQuotedString(out_, set);
        out_ += " = {\n";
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
        SdfAppendQuotedString(out_, name);
        spec_metadata(sort_fields(*spec), level);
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
            path_text(paths[0]);
            return;
        }
        out_ += "[\n";
        for (const auto& p : paths) {
            indent(level + 1);
            path_text(p);
            out_ += ",\n";
        }
        indent(level);
        out_ += ']';
    }

    // `head` writes the declaration ("custom rel foo", "float3 a.connect").
    template <class Head>
    void path_list_op_lines(const Head& head, const SdfPathListOp& op, int level) {
        auto part = [&](std::string_view keyword, const SdfPathVector& list) {
            if (list.empty()) return;
            indent(level);
            out_ += keyword;
            out_ += ' ';
            head();
            out_ += " = ";
            path_items(list, level);
            out_ += '\n';
        };
        part("delete", op.GetDeletedItems());
        part("add", op.GetAddedItems());
        part("prepend", op.GetPrependedItems());
        part("append", op.GetAppendedItems());
        part("reorder", op.GetOrderedItems());
    }

    // The current name of a type name token: older spellings are read as
    // declared but written with their current name. A layer uses a few
    // dozen type names, so each is looked up once.
    const TfToken& canonical_type(const TfToken& type) {
        auto [it, added] = canonical_types_.try_emplace(type, type);
        if (added)
            if (auto known = SdfValueTypeName::Find(type.GetString())) it->second = known.GetCanonical().GetAsToken();
        return it->second;
    }

    void property(const SdfPath& path, const SdfSpecData* spec, int level) {
        if (!spec) return;
        SpecFields fields = sort_fields(*spec);
        const bool* custom_field = as<bool>(fields.custom);
        bool custom = custom_field && *custom_field;
        bool relationship = spec->type() == SdfSpecType::Relationship;
        const auto* variability_field = as<SdfVariability>(fields.variability);
        auto variability = variability_field ? *variability_field
                                              : relationship ? SdfVariability::Uniform : SdfVariability::Varying;
        const std::string& name = path.GetName();
        if (relationship) {
            auto head = [&] {
                if (custom) out_ += "custom ";
                if (variability == SdfVariability::Varying) out_ += "varying ";
                out_ += "rel ";
                out_ += name;
            };
            static const SdfPathListOp no_targets;
            const auto* targets = as<SdfPathListOp>(fields.targets);
            const SdfPathListOp& op = targets ? *targets : no_targets;
            indent(level);
            head();
            if (fields.targets && op.IsExplicit()) {
                out_ += " = ";
                path_items(op.GetExplicitItems(), level);
            }
            spec_metadata(fields, level);
            out_ += '\n';
            if (!op.IsExplicit())
                path_list_op_lines(
                    [&] {
                        out_ += "rel ";
                        out_ += name;
                    },
                    op, level);
            if (const auto* target = as<SdfPath>(fields.default_value)) {
                indent(level);
                head();
                out_ += ".default = ";
                path_items({*target}, level);
                out_ += '\n';
            }
            return;
        }
        static const TfToken no_type;
        const auto* type_field = as<TfToken>(fields.type_name);
        const TfToken& type = canonical_type(type_field ? *type_field : no_type);
        auto decl = [&] {
            out_ += type.GetString();
            out_ += ' ';
            out_ += name;
        };
        auto head = [&] {
            if (custom) out_ += "custom ";
            if (variability == SdfVariability::Uniform) out_ += "uniform ";
            decl();
        };
        indent(level);
        head();
        if (const VtValue* value = fields.default_value) {
            out_ += " = ";
            if (!SdfAppendValueText(out_, *value)) out_ += "None";
        }
        spec_metadata(fields, level);
        out_ += '\n';
        if (const auto* samples = as<SdfTimeSampleMap>(fields.time_samples)) {
            indent(level);
            head();
            out_ += ".timeSamples = {\n";
            for (const auto& [time, value] : *samples) {
                indent(level + 1);
                SdfAppendDouble(out_, time);
                out_ += ": ";
                if (!SdfAppendValueText(out_, value)) out_ += "None";
                out_ += ",\n";
            }
            indent(level);
            out_ += "}\n";
        }
        if (const auto* op = as<SdfPathListOp>(fields.connections)) {
            if (op->IsExplicit()) {
                indent(level);
                head();
                out_ += ".connect = ";
                path_items(op->GetExplicitItems(), level);
                out_ += '\n';
            } else {
                path_list_op_lines(
                    [&] {
                        decl();
                        out_ += ".connect";
                    },
                    *op, level);
            }
        }
    }

    const SdfLayerData& data_;
    const SdfTextSink* sink_;
    const SdfTextWriteHooks* hooks_;
    std::string out_;
    std::vector<Task> pending_;
    // The metadata of the spec sort_fields last saw; kept for its capacity.
    std::vector<std::pair<const TfToken*, const VtValue*>> fields_;
    std::unordered_map<TfToken, TfToken, TfTokenHash> canonical_types_;
    std::optional<ChildIndex> index_;  // without hooks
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
