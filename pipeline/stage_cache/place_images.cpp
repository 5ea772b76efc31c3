#include "pipeline/stage_cache/place_images.hpp"

#include "libs/usd/sdf/schema.hpp"
#include "pipeline/stage_cache/layer_subtree.hpp"
#include "pipeline/stage_cache/marked_spec.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>

namespace tovel {

using usd::SdfLayerHandle;
using usd::SdfLayerRefPtr;
using usd::SdfPath;
using usd::TfToken;

namespace {

constexpr std::string_view kFormatLine = "tovel place images 1\n";

// Words of a line are split at spaces: a path or name holding one (or a
// line break) cannot be written.
bool writable_word(const std::string& word) {
    return !word.empty() && word.find_first_of(" \n") == std::string::npos;
}

// The ancestors of `path` in the text layer, as bare overs (a variant's set
// and the variant bare too), so that the specs below them can be made.
bool make_ancestors(const SdfLayerRefPtr& scratch, const SdfPath& path) {
    std::vector<SdfPath> missing;
    for (SdfPath owner = owning_spec_path(path); !owner.IsEmpty() && !owner.IsAbsoluteRootPath();
         owner = owning_spec_path(owner)) {
        if (scratch->HasSpec(owner)) break;
        missing.push_back(owner);
    }
    for (auto owner = missing.rbegin(); owner != missing.rend(); ++owner) {
        if (owner->IsPrimPath()) {
            if (!scratch->CreateSpec(*owner, usd::SdfSpecType::Prim)) return false;
            scratch->SetField(*owner, usd::SdfFieldKeys().Specifier, usd::VtValue(usd::SdfSpecifier::Over));
            continue;
        }
        if (!owner->IsPrimVariantSelectionPath()) return false;
        const bool set = owner->GetVariantSelection().second.empty();
        if (!scratch->CreateSpec(*owner, set ? usd::SdfSpecType::VariantSet : usd::SdfSpecType::Variant)) return false;
    }
    return true;
}

// The subtrees in the order they are laid: as recorded, but a variant set
// recorded as a subtree of its own before the variants recorded apart from
// it (paths sort a set after its variants), since a variant is made only
// in its set.
std::vector<RecordedPlace> sets_before_their_variants(const std::vector<RecordedPlace>& subtrees) {
    std::vector<RecordedPlace> out;
    std::vector<bool> taken(subtrees.size(), false);
    for (std::size_t i = 0; i < subtrees.size(); ++i) {
        if (taken[i]) continue;
        const SdfPath owner = owning_spec_path(subtrees[i].path);
        if (owner != subtrees[i].path.GetParentPath()) {
            for (std::size_t j = i + 1; j < subtrees.size(); ++j) {
                if (taken[j] || subtrees[j].path != owner) continue;
                out.push_back(subtrees[j]);
                taken[j] = true;
            }
        }
        out.push_back(subtrees[i]);
        taken[i] = true;
    }
    return out;
}

bool copy_spec(const SdfLayerRefPtr& scratch, const SdfPath& path, const usd::SdfSpecData& spec) {
    if (!scratch->HasSpec(path) && !scratch->CreateSpec(path, spec.type())) return false;
    lay_spec_fields(scratch, path, spec);
    return true;
}

// Whether replaying the subtrees below `parent` turns its child list
// `before` into `now` by itself: a subtree made is listed last, one removed
// leaves the list. The names the replay lists last, in their order, when it
// does.
std::optional<std::vector<TfToken>> children_follow_replay(const SdfLayerHandle& layer, const SdfPath& parent,
                                                           const usd::TfTokenVector& before,
                                                           const usd::TfTokenVector& now,
                                                           const std::vector<RecordedPlace>& subtrees) {
    std::vector<TfToken> added;
    std::vector<TfToken> removed;
    for (const RecordedPlace& place : subtrees) {
        if (place.path.GetParentPath() != parent || !place.path.IsPrimPath()) continue;
        const bool present = layer->HasSpec(place.path);
        if (place.before == nullptr && present) added.push_back(place.path.GetNameToken());
        if (place.before != nullptr && !present) removed.push_back(place.path.GetNameToken());
    }
    std::size_t at = 0;
    const auto next_is = [&](const TfToken& name) { return at < now.size() && now[at++] == name; };
    for (const TfToken& name : before) {
        if (std::find(removed.begin(), removed.end(), name) != removed.end()) continue;
        // A name made again that was listed already stays where it was.
        if (!next_is(name)) return std::nullopt;
        added.erase(std::remove(added.begin(), added.end(), name), added.end());
    }
    for (const TfToken& name : added) {
        if (!next_is(name)) return std::nullopt;
    }
    if (at != now.size()) return std::nullopt;
    return added;
}

// The same from what the edit changed of the list: no name moved, the ones
// it took out are the removed subtrees, and the ones it put in are the made
// ones, last and in their order. The entries of the names listed last.
std::optional<std::vector<const ChildrenChange::In*>> children_follow_replay(
    const SdfLayerHandle& layer, const SdfPath& parent, const ChildrenChange& change,
    const std::vector<RecordedPlace>& subtrees) {
    if (change.moves()) return std::nullopt;
    std::set<TfToken> taken_out;
    for (const ChildrenChange::Out& name : change.taken_out()) taken_out.insert(name.name);
    std::set<TfToken> put_in;
    for (const ChildrenChange::In& name : change.put_in()) put_in.insert(name.name);
    std::vector<TfToken> added;
    std::set<TfToken> removed;
    for (const RecordedPlace& place : subtrees) {
        if (place.path.GetParentPath() != parent || !place.path.IsPrimPath()) continue;
        const bool present = layer->HasSpec(place.path);
        // A made name the list held already stays where it was.
        if (place.before == nullptr && present && put_in.contains(place.path.GetNameToken())) {
            added.push_back(place.path.GetNameToken());
        }
        if (place.before != nullptr && !present) removed.insert(place.path.GetNameToken());
    }
    if (removed != taken_out || added.size() != change.put_in().size()) return std::nullopt;
    std::vector<const ChildrenChange::In*> last;
    const std::size_t first = change.size_after() - added.size();
    for (std::size_t i = 0; i < added.size(); ++i) {
        const ChildrenChange::In& name = change.put_in()[i];
        if (name.at != first + i || name.name != added[i]) return std::nullopt;
        last.push_back(&name);
    }
    return last;
}

// Puts the name of the prim or property at `path` in its parent's child
// list (last, when missing) or takes it out. Making or removing the prim
// moves the list so, but the file under a record may already hold the
// record's change (a save got through before a kill, or another scene saved
// a layer they share), and an earlier record's child list laid over it can
// then leave out a prim this record made (a prim its parent does not list
// is never written) or keep a name this record removed (written as an empty
// line, and keeping its old place if a prim of that name is made again).
void keep_listed_in_parent(const SdfLayerHandle& layer, const SdfPath& path, bool listed) {
    const auto& keys = usd::SdfChildrenKeys();
    TfToken field;
    if (path.IsPropertyPath()) field = keys.PropertyChildren;
    else if (path.IsPrimPath()) field = keys.PrimChildren;
    else return;
    const SdfPath parent = path.GetParentPath();
    if (parent.IsEmpty() || !layer->HasSpec(parent)) return;
    const usd::VtValue value = layer->GetField(parent, field);
    usd::TfTokenVector names = children_names(&value);
    const auto found = std::find(names.begin(), names.end(), path.GetNameToken());
    if ((found != names.end()) == listed) return;
    if (listed) names.push_back(path.GetNameToken());
    else names.erase(found);
    if (names.empty()) layer->EraseField(parent, field);
    else layer->SetField(parent, field, usd::VtValue(std::move(names)));
}

// Moves the child `name` of `parent` right after `before` (first without
// one). A name or a predecessor the list lacks moves nothing: a later
// record took it away.
void place_after(const SdfLayerHandle& layer, const SdfPath& parent, const TfToken& name,
                 const std::optional<TfToken>& before) {
    const TfToken& field = usd::SdfChildrenKeys().PrimChildren;
    const usd::VtValue value = layer->GetField(parent, field);
    usd::TfTokenVector names = children_names(&value);
    auto at = std::find(names.begin(), names.end(), name);
    if (at == names.end()) return;
    if (before && std::find(names.begin(), names.end(), *before) == names.end()) return;
    names.erase(at);
    at = before ? std::next(std::find(names.begin(), names.end(), *before)) : names.begin();
    names.insert(at, name);
    if (names != children_names(&value)) layer->SetField(parent, field, usd::VtValue(std::move(names)));
}

}  // namespace

std::optional<std::string> place_image_record(const SdfLayerHandle& layer, const std::vector<RecordedPlace>& places) {
    if (!layer) return std::nullopt;
    const SdfLayerRefPtr scratch = usd::SdfLayer::CreateAnonymous("place_images.usda");
    if (!scratch) return std::nullopt;
    std::vector<RecordedPlace> recorded_subtrees;
    for (const RecordedPlace& place : places) {
        if (place.kind == RecordedPlace::Kind::Subtree) recorded_subtrees.push_back(place);
    }
    const std::vector<RecordedPlace> subtrees = sets_before_their_variants(recorded_subtrees);
    std::string lines(kFormatLine);
    for (const RecordedPlace& place : subtrees) {
        const std::string path = place.path.GetString();
        if (!writable_word(path)) return std::nullopt;
        const auto specs = subtree_specs(layer->GetData(), place.path);
        if (specs.empty()) {
            lines += "X " + path + "\n";
            continue;
        }
        if (!make_ancestors(scratch, place.path)) return std::nullopt;
        for (const auto& [spec_path, spec] : specs) {
            if (!copy_spec(scratch, spec_path, *spec)) return std::nullopt;
        }
        lines += "S " + path + "\n";
    }
    const auto& keys = usd::SdfChildrenKeys();
    for (const RecordedPlace& place : places) {
        if (place.kind != RecordedPlace::Kind::Spec) continue;
        const usd::SdfSpecData* now = layer->GetData().GetSpec(place.path);
        // A spec taken away went with a subtree recorded above it.
        if (now == nullptr) continue;
        const std::string path = place.path.GetString();
        if (!writable_word(path)) return std::nullopt;
        const usd::SdfSpecData empty(now->type());
        const usd::SdfSpecData& before = place.before != nullptr ? *place.before : empty;
        std::string set;
        std::string erase;
        std::string children;
        const auto change_of = [&](const TfToken& field) -> const ChildrenChange* {
            for (const auto& [name, change] : *place.lists) {
                if (name == field) return &change;
            }
            return nullptr;
        };
        for (const auto& [field, value] : now->fields) {
            const usd::VtValue* old = before.find(field);
            if (is_children_field(field)) {
                const usd::TfTokenVector& names = children_names(&value);
                if (place.lists != nullptr) {
                    const ChildrenChange* change = change_of(field);
                    if (change == nullptr) continue;
                    const auto made = field == keys.PrimChildren
                                          ? children_follow_replay(layer, place.path, *change, subtrees)
                                          : std::nullopt;
                    if (made) {
                        // As below, with the name each follows kept by the
                        // change: no look-up in a list of thousands.
                        for (const ChildrenChange::In* name : *made) {
                            if (!writable_word(name->name.GetString())) return std::nullopt;
                            children += "A " + path + " " + name->name.GetString();
                            if (!name->follows.IsEmpty()) {
                                if (!writable_word(name->follows.GetString())) return std::nullopt;
                                children += " " + name->follows.GetString();
                            }
                            children += "\n";
                        }
                        continue;
                    }
                } else if (field != keys.PrimChildren) {
                    if (names == children_names(old)) continue;
                } else if (const auto made =
                               children_follow_replay(layer, place.path, children_names(old), names, subtrees)) {
                    // Each made child is placed after the name it follows
                    // (first when none): laid over a file that already
                    // holds later edits, making it again would list it
                    // after children made after it.
                    for (const TfToken& name : *made) {
                        if (!writable_word(name.GetString())) return std::nullopt;
                        const auto it = std::find(names.begin(), names.end(), name);
                        children += "A " + path + " " + name.GetString();
                        if (it != names.begin()) {
                            if (!writable_word(std::prev(it)->GetString())) return std::nullopt;
                            children += " " + std::prev(it)->GetString();
                        }
                        children += "\n";
                    }
                    continue;
                }
                children += "C " + path + " " + field.GetString();
                for (const TfToken& name : names) {
                    if (!writable_word(name.GetString())) return std::nullopt;
                    children += " " + name.GetString();
                }
                children += "\n";
                continue;
            }
            if (old != nullptr && *old == value) continue;
            if (!place.path.IsAbsoluteRootPath() && !scratch->HasSpec(place.path)) {
                if (!make_ancestors(scratch, place.path) || !scratch->CreateSpec(place.path, now->type())) {
                    return std::nullopt;
                }
                // An attribute's text reads back only with its type: the
                // type goes into the text, not among the fields laid.
                for (const TfToken& own : {usd::SdfFieldKeys().TypeName, usd::SdfFieldKeys().Variability,
                                           usd::SdfFieldKeys().Custom}) {
                    if (const usd::VtValue* held = now->find(own)) scratch->SetField(place.path, own, *held);
                }
            }
            scratch->SetField(place.path, field, value);
            set += " " + field.GetString();
        }
        for (const auto& [field, value] : before.fields) {
            if (now->find(field) != nullptr) continue;
            if (is_children_field(field)) {
                children += "C " + path + " " + field.GetString() + "\n";
                continue;
            }
            erase += " " + field.GetString();
        }
        if (!set.empty()) lines += "F " + path + set + "\n";
        if (!erase.empty()) lines += "E " + path + erase + "\n";
        lines += children;
    }
    std::string text;
    if (!scratch->ExportToString(&text)) return std::nullopt;
    return lines + "\n" + text;
}

std::optional<PlaceImage> PlaceImage::read(std::string_view record) {
    if (!record.starts_with(kFormatLine)) return std::nullopt;
    const std::size_t end_of_lines = record.find("\n\n", kFormatLine.size() - 1);
    if (end_of_lines == std::string_view::npos) return std::nullopt;
    PlaceImage image;
    image.scratch_ = usd::SdfLayer::CreateAnonymous("place_images.usda");
    if (!image.scratch_ || !image.scratch_->ImportFromString(std::string(record.substr(end_of_lines + 2)))) {
        return std::nullopt;
    }
    std::istringstream in(std::string(record.substr(kFormatLine.size(), end_of_lines + 1 - kFormatLine.size())));
    for (std::string text; std::getline(in, text);) {
        std::istringstream words(text);
        std::string kind;
        std::string path;
        if (!(words >> kind >> path) || kind.size() != 1 ||
            std::string_view("SXFECA").find(kind[0]) == std::string_view::npos) {
            return std::nullopt;
        }
        Line line{kind[0], SdfPath(path), {}};
        if (line.path.IsEmpty()) return std::nullopt;
        for (std::string word; words >> word;) line.words.push_back(word);
        // What laying the line needs from the text layer is there.
        if (line.kind == 'S' && !image.scratch_->HasSpec(line.path)) return std::nullopt;
        if ((line.kind == 'C' || line.kind == 'A') && line.words.empty()) return std::nullopt;
        if (line.kind == 'F') {
            for (const std::string& word : line.words) {
                if (image.scratch_->GetField(line.path, TfToken(word)).IsEmpty()) return std::nullopt;
            }
        }
        image.lines_.push_back(std::move(line));
    }
    return image;
}

bool PlaceImage::fits(const SdfLayerHandle& layer) const {
    if (!layer) return false;
    // Whether `path` is there when line `at` is laid: the latest subtree
    // line above or at it decides, else the layer as it is.
    const auto present_at = [&](std::size_t at, const SdfPath& path) {
        for (std::size_t i = at; i-- > 0;) {
            const Line& line = lines_[i];
            if ((line.kind == 'S' || line.kind == 'X') && path.HasPrefix(line.path)) {
                return line.kind == 'S' && scratch_->HasSpec(path);
            }
        }
        return layer->HasSpec(path);
    };
    for (std::size_t at = 0; at < lines_.size(); ++at) {
        const Line& line = lines_[at];
        if (line.kind == 'S' && !present_at(at, line.path.GetParentPath())) return false;
    }
    return true;
}

bool PlaceImage::lay(const SdfLayerHandle& layer) const {
    // Subtrees first, as they were recorded: their specs made and removed
    // move the child lists the way the edit did.
    for (const Line& line : lines_) {
        if (line.kind == 'X') {
            if (layer->HasSpec(line.path)) layer->DeleteSpec(line.path);
            else keep_listed_in_parent(layer, line.path, false);
            continue;
        }
        if (line.kind != 'S') continue;
        const auto wanted = subtree_specs(scratch_->GetData(), line.path);
        std::set<SdfPath> kept;
        for (const auto& entry : wanted) kept.insert(entry.first);
        for (const auto& [path, spec] : subtree_specs(layer->GetData(), line.path)) {
            if (!kept.contains(path) && layer->HasSpec(path)) layer->DeleteSpec(path);
        }
        for (const auto& [path, spec] : wanted) {
            if (layer->HasSpec(path) && layer->GetSpecType(path) != spec->type()) layer->DeleteSpec(path);
            if (!layer->HasSpec(path) && !layer->CreateSpec(path, spec->type())) return false;
            lay_spec_fields(layer, path, *spec);
        }
        keep_listed_in_parent(layer, line.path, true);
    }
    for (const Line& line : lines_) {
        if (line.kind == 'S' || line.kind == 'X') continue;
        if (!layer->HasSpec(line.path)) continue;
        if (line.kind == 'F') {
            for (const std::string& word : line.words) {
                const TfToken field(word);
                const usd::VtValue value = scratch_->GetField(line.path, field);
                if (layer->GetField(line.path, field) != value) layer->SetField(line.path, field, value);
            }
        } else if (line.kind == 'E') {
            for (const std::string& word : line.words) layer->EraseField(line.path, TfToken(word));
        } else if (line.kind == 'A') {
            place_after(layer, line.path, TfToken(line.words.front()),
                        line.words.size() > 1 ? std::optional<TfToken>(TfToken(line.words[1])) : std::nullopt);
        } else {
            const TfToken field(line.words.front());
            if (line.words.size() == 1) {
                layer->EraseField(line.path, field);
                continue;
            }
            usd::TfTokenVector names;
            for (std::size_t i = 1; i < line.words.size(); ++i) names.emplace_back(line.words[i]);
            layer->SetField(line.path, field, usd::VtValue(names));
        }
    }
    return true;
}

bool apply_place_image_record(const SdfLayerHandle& layer, std::string_view record) {
    const std::optional<PlaceImage> image = PlaceImage::read(record);
    return image && image->fits(layer) && image->lay(layer);
}

}  // namespace tovel
