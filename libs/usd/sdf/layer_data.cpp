#include "libs/usd/sdf/layer_data.hpp"

#include "libs/usd/sdf/field_names.hpp"
#include "libs/usd/sdf/schema.hpp"

#include <algorithm>
#include <bit>
#include <new>
#include <set>

namespace tovel::usd {

// ---- SdfFieldList ----------------------------------------------------------------

SdfFieldList::SdfFieldList(const SdfFieldList& other) noexcept : bits_(other.bits_) {
    if (Block* block = head()) block->refs.fetch_add(1, std::memory_order_relaxed);
}

SdfFieldList& SdfFieldList::operator=(const SdfFieldList& other) noexcept {
    if (this != &other) *this = SdfFieldList(other);
    return *this;
}

SdfFieldList& SdfFieldList::operator=(SdfFieldList&& other) noexcept {
    if (this != &other) {
        clear();
        bits_ = std::exchange(other.bits_, 0);
    }
    return *this;
}

void SdfFieldList::ShareFieldsOf(const SdfFieldList& other) noexcept {
    unsigned own_tag = tag();
    *this = other;
    set_tag(own_tag);
}

const TfToken& SdfFieldList::name(std::size_t i) const {
    return is_wide(head()) ? tokens(head())[i] : SdfFieldNameIds::Name(ids(head())[i]);
}

SdfFieldList::Block* SdfFieldList::allocate(std::uint32_t capacity, bool wide) {
    Block* block = new (::operator new(layout(capacity, wide).bytes, std::align_val_t(kBlockAlign))) Block;
    block->shape = capacity | (wide ? kWide : 0);
    if (capacity > kIndexFrom) *index_slot(block) = nullptr;
    return block;
}

void SdfFieldList::release(Block* block) noexcept {
    if (block && block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(block);
}

void SdfFieldList::destroy(Block* block) noexcept {
    const std::uint32_t capacity = capacity_of(block);
    if (capacity > kIndexFrom) delete *index_slot(block);
    std::destroy(values(block), values(block) + block->size);
    if (is_wide(block)) std::destroy(tokens(block), tokens(block) + block->size);
    block->~Block();
    ::operator delete(block, std::align_val_t(kBlockAlign));
}

void SdfFieldList::clear() noexcept {
    release(head());
    set_head(nullptr);
}

void SdfFieldList::reallocate(std::uint32_t capacity, bool wide) {
    Block* old = head();
    if (old) wide = wide || is_wide(old);
    Block* block = allocate(capacity, wide);
    if (!old) {
        set_head(block);
        return;
    }
    const std::uint32_t size = old->size;
    // The last holder of the old block takes its fields and index along;
    // a sharer's block is only read.
    const bool alone = old->refs.load(std::memory_order_acquire) == 1;
    Index* index = nullptr;
    VtValue* to = values(block);
    std::uint32_t made = 0;
    try {
        for (; made < size; ++made) {
            if (alone) new (to + made) VtValue(std::move(values(old)[made]));
            else new (to + made) VtValue(values(old)[made]);
            if (!wide) ids(block)[made] = ids(old)[made];
            else if (is_wide(old)) new (tokens(block) + made) TfToken(tokens(old)[made]);
            else new (tokens(block) + made) TfToken(SdfFieldNameIds::Name(ids(old)[made]));
        }
    } catch (...) {
        block->size = made;
        release(block);
        throw;
    }
    block->size = size;
    if (alone && capacity_of(old) > kIndexFrom) std::swap(index, *index_slot(old));
    // Held by this list alone, nobody else can take the old block up again.
    if (alone) destroy(old);
    else release(old);
    set_head(block);
    // A block never shrinks below the one it replaces, so a moved index
    // always has a slot to go to; a copy builds its own.
    if (index) *index_slot(block) = index;
    else reindex();
}

void SdfFieldList::make_unique() {
    if (head() && head()->refs.load(std::memory_order_acquire) != 1) reallocate(capacity_of(head()), false);
}

void SdfFieldList::reindex() {
    if (!head() || capacity_of(head()) <= kIndexFrom) return;
    Index*& slot = *index_slot(head());
    delete slot;
    slot = nullptr;
    if (head()->size <= kIndexFrom) return;
    auto index = std::make_unique<Index>();
    index->reserve(head()->size);
    for (std::uint32_t i = 0; i < head()->size; ++i) index->emplace(name(i), i);
    slot = index.release();
}

const VtValue* SdfFieldList::find(const TfToken& name) const {
    const Block* block = head();
    if (!block) return nullptr;
    if (Index* index = this->index()) {
        auto it = index->find(name);
        return it == index->end() ? nullptr : &values(block)[it->second];
    }
    if (is_wide(block)) {
        const TfToken* names = tokens(block);
        for (std::uint32_t i = 0; i < block->size; ++i)
            if (names[i] == name) return &values(block)[i];
        return nullptr;
    }
    const std::uint16_t id = SdfFieldNameIds::Find(name);
    if (id == SdfFieldNameIds::kNone) return nullptr;
    const std::uint16_t* names = ids(block);
    for (std::uint32_t i = 0; i < block->size; ++i)
        if (names[i] == id) return &values(block)[i];
    return nullptr;
}

VtValue* SdfFieldList::find(const TfToken& name) {
    if (!std::as_const(*this).find(name)) return nullptr;
    make_unique();
    return const_cast<VtValue*>(std::as_const(*this).find(name));
}

void SdfFieldList::append(TfToken name, VtValue value) {
    const std::uint32_t size = std::uint32_t(this->size());
    const std::uint16_t id = SdfFieldNameIds::Find(name);
    const bool needs_wide = id == SdfFieldNameIds::kNone && (!head() || !is_wide(head()));
    if (!head() || size == capacity_of(head())) {
        // Most specs have one to five fields: the first steps leave no
        // slack for the usual counts, larger lists grow by half.
        reallocate(size < 3 ? size + 1 : size + size / 2 + 1, needs_wide);
    } else if (needs_wide) {
        reallocate(capacity_of(head()), true);
    } else {
        make_unique();
    }
    Block* block = head();
    new (values(block) + size) VtValue(std::move(value));
    if (is_wide(block)) new (tokens(block) + size) TfToken(std::move(name));
    else ids(block)[size] = id;
    ++block->size;
    if (Index* index = this->index()) index->emplace(this->name(size), size);
    else if (block->size > kIndexFrom) reindex();
}

bool SdfFieldList::erase(const TfToken& name) {
    VtValue* found = find(name);
    if (!found) return false;
    Block* block = head();
    const std::uint32_t size = block->size;
    const std::uint32_t at = std::uint32_t(found - values(block));
    std::move(values(block) + at + 1, values(block) + size, values(block) + at);
    std::destroy_at(values(block) + size - 1);
    if (is_wide(block)) {
        std::move(tokens(block) + at + 1, tokens(block) + size, tokens(block) + at);
        std::destroy_at(tokens(block) + size - 1);
    } else {
        std::copy(ids(block) + at + 1, ids(block) + size, ids(block) + at);
    }
    --block->size;
    if (block->size == 0) clear();
    else reindex();
    return true;
}

bool SdfFieldList::IsIdenticalTo(const SdfFieldList& other) const {
    const Block* a = head();
    const Block* b = other.head();
    if (a == b) return true;
    if (!a || !b || a->size != b->size) return false;
    const bool both_ids = !is_wide(a) && !is_wide(b);
    const VtValue* a_values = values(a);
    const VtValue* b_values = values(b);
    for (std::uint32_t i = 0; i < a->size; ++i) {
        bool same_name = both_ids ? ids(a)[i] == ids(b)[i] : name(i) == other.name(i);
        if (!same_name || !a_values[i].IsIdenticalTo(b_values[i])) return false;
    }
    return true;
}

std::size_t SdfFieldList::IdentityHash() const {
    std::size_t hash = size();
    for (const auto& [name, value] : *this)
        hash = (hash ^ TfTokenHash()(name) ^ value.IdentityHash()) * 0x100000001b3ull + (hash >> 29);
    return hash;
}

// ---- SdfLayerData ----------------------------------------------------------------

SdfLayerData::SdfLayerData(const SdfLayerData& other) : slots_(other.slots_), slot_shift_(other.slot_shift_) {
    chunks_.reserve(other.chunks_.size());
    for (std::size_t c = 0; c * kChunk < other.count_; ++c) {
        chunks_.push_back(std::make_unique<Entry[]>(kChunk));
        std::size_t n = std::min(kChunk, other.count_ - c * kChunk);
        std::copy(other.chunks_[c].get(), other.chunks_[c].get() + n, chunks_.back().get());
    }
    count_ = other.count_;
}

SdfLayerData& SdfLayerData::operator=(const SdfLayerData& other) {
    if (this != &other) *this = SdfLayerData(other);
    return *this;
}

SdfLayerData& SdfLayerData::operator=(SdfLayerData&& other) noexcept {
    if (this != &other) {
        chunks_ = std::move(other.chunks_);
        count_ = std::exchange(other.count_, 0);
        slots_ = std::move(other.slots_);
        slot_shift_ = std::exchange(other.slot_shift_, 64);
        last_ = std::move(other.last_);
        path_index_ = std::move(other.path_index_);
        other.chunks_.clear();
        other.slots_.clear();
    }
    return *this;
}

void SdfLayerData::clear() {
    chunks_.clear();
    count_ = 0;
    slots_.clear();
    slot_shift_ = 64;
    last_ = {};
    path_index_.reset();
}

std::size_t SdfLayerData::home_slot(const SdfPath& path) const {
    // Paths hash by their node's address, whose low bits are all alike:
    // the multiply spreads them, and the top bits pick the slot.
    return std::size_t((std::uint64_t(path.Hash()) * 0x9e3779b97f4a7c15ull) >> slot_shift_);
}

std::size_t SdfLayerData::find_slot(const SdfPath& path) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = home_slot(path);; slot = (slot + 1) & mask) {
        std::uint32_t e = slots_[slot];
        if (e == kNoEntry || entry(e - 1).path == path) return slot;
    }
}

void SdfLayerData::grow_index() {
    std::size_t size = std::max<std::size_t>(16, slots_.size() * 2);
    slots_.assign(size, kNoEntry);
    slot_shift_ = 64 - unsigned(std::countr_zero(size));
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i < count_; ++i) {
        std::size_t slot = home_slot(entry(i).path);
        while (slots_[slot] != kNoEntry) slot = (slot + 1) & mask;
        slots_[slot] = std::uint32_t(i + 1);
    }
}

const SdfSpecData* SdfLayerData::GetSpec(const SdfPath& path) const {
    if (count_ == 0) return nullptr;
    std::uint32_t e = slots_[find_slot(path)];
    return e == kNoEntry ? nullptr : &entry(e - 1).spec;
}

SdfSpecType SdfLayerData::GetSpecType(const SdfPath& path) const {
    const SdfSpecData* spec = GetSpec(path);
    return spec ? spec->type() : SdfSpecType::Unknown;
}

SdfSpecData* SdfLayerData::find_for_edit(const SdfPath& path) {
    if (last_.spec && path == last_.path) return last_.spec;
    auto* spec = const_cast<SdfSpecData*>(GetSpec(path));
    if (!spec) return nullptr;
    last_.path = path;
    last_.spec = spec;
    return spec;
}

void SdfLayerData::CreateSpec(const SdfPath& path, SdfSpecType type) {
    if (SdfSpecData* existing = find_for_edit(path)) {
        existing->set_type(type);
        return;
    }
    if ((count_ + 1) * 4 > slots_.size() * 3) grow_index();
    if (count_ == chunks_.size() * kChunk) chunks_.push_back(std::make_unique<Entry[]>(kChunk));
    Entry& added = entry(count_);
    added.path = path;
    added.spec.set_type(type);
    slots_[find_slot(path)] = std::uint32_t(count_ + 1);
    ++count_;
    last_.path = path;
    last_.spec = &added.spec;
}

void SdfLayerData::EraseSpec(const SdfPath& path) {
    if (count_ == 0) return;
    std::size_t slot = find_slot(path);
    std::uint32_t e = slots_[slot];
    if (e == kNoEntry) return;
    last_ = {};
    // Empty the slot, then pull later entries of the probe run back over
    // the hole, so no lookup stops short of an entry it should reach.
    const std::size_t mask = slots_.size() - 1;
    slots_[slot] = kNoEntry;
    for (std::size_t hole = slot, next = (slot + 1) & mask; slots_[next] != kNoEntry; next = (next + 1) & mask) {
        std::size_t home = home_slot(entry(slots_[next] - 1).path);
        // The entry may move to the hole unless its home lies after the
        // hole, up to where it sits (cyclically).
        bool stays = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (stays) continue;
        slots_[hole] = slots_[next];
        slots_[next] = kNoEntry;
        hole = next;
    }
    // Move the last entry into the erased one's place.
    std::size_t index = e - 1, last = count_ - 1;
    if (path_index_)
        for (const auto& [name, value] : entry(index).spec.fields) path_index_->Remove(path, name, value);
    if (index != last) {
        // Found while the last entry still holds its path.
        std::size_t moved = find_slot(entry(last).path);
        entry(index) = std::move(entry(last));
        slots_[moved] = std::uint32_t(index + 1);
    }
    entry(last) = Entry();
    --count_;
    if (count_ + kChunk <= (chunks_.size() - 1) * kChunk) chunks_.pop_back();
}

const VtValue* SdfLayerData::Get(const SdfPath& path, const TfToken& field) const {
    const SdfSpecData* spec = GetSpec(path);
    return spec ? spec->find(field) : nullptr;
}

void SdfLayerData::Set(const SdfPath& path, const TfToken& field, VtValue value) {
    SdfSpecData* spec = find_for_edit(path);
    if (!spec) return;
    if (path_index_) {
        if (const VtValue* old = std::as_const(spec->fields).find(field)) path_index_->Remove(path, field, *old);
        if (!value.IsEmpty()) path_index_->Add(path, field, value);
    }
    if (value.IsEmpty()) {
        spec->fields.erase(field);
        return;
    }
    if (VtValue* existing = spec->fields.find(field)) *existing = std::move(value);
    else spec->fields.append(field, std::move(value));
}

VtValue* SdfLayerData::GetMutable(const SdfPath& path, const TfToken& field) {
    SdfSpecData* spec = find_for_edit(path);
    VtValue* value = spec ? spec->fields.find(field) : nullptr;
    // A children list (which every new spec's parent hands out) names no
    // path: it needs no refiling, and noting it would drop the index after
    // as many new specs as the layer holds.
    const auto& children = SdfChildrenKeys();
    const bool lists_children = field == children.PrimChildren || field == children.PropertyChildren ||
                                field == children.VariantSetChildren || field == children.VariantChildren;
    if (value && path_index_ && !(lists_children && !SdfPathFieldIndex::Follows(field, *value))) {
        path_index_->Remove(path, field, *value);
        path_index_->NoteStale({path, field});
        drop_path_index_if_stale_grows();
    }
    return value;
}

SdfFieldList* SdfLayerData::GetFieldsForEdit(const SdfPath& path) {
    SdfSpecData* spec = find_for_edit(path);
    if (spec && path_index_) {
        for (const auto& [name, value] : spec->fields) path_index_->Remove(path, name, value);
        path_index_->NoteStale({path, TfToken()});
        drop_path_index_if_stale_grows();
    }
    return spec ? &spec->fields : nullptr;
}

void SdfLayerData::drop_path_index_if_stale_grows() {
    // Refiling costs as much as the fields handed out; past the size of the
    // layer, building again from every spec is the cheaper of the two.
    if (path_index_->StaleCount() > std::max(kMaxStale, count_)) path_index_.reset();
}

void SdfLayerData::Erase(const SdfPath& path, const TfToken& field) {
    if (SdfSpecData* spec = find_for_edit(path)) {
        if (path_index_)
            if (const VtValue* old = std::as_const(spec->fields).find(field)) path_index_->Remove(path, field, *old);
        spec->fields.erase(field);
    }
}

std::vector<SdfPath> SdfLayerData::SpecsAtOrBelow(const SdfPath& path) const {
    const auto& keys = SdfChildrenKeys();
    std::vector<SdfPath> out;
    // Each once: a file read as it stands may list a name twice, or list a
    // variant set again among its own variants, and the walk must end.
    std::set<SdfPath> seen;
    if (HasSpec(path)) {
        out.push_back(path);
        seen.insert(path);
    }
    // `out` grows as it is read: each spec's listed children join the end.
    for (std::size_t next = 0; next < out.size(); ++next) {
        const SdfPath parent = out[next];
        const SdfSpecData* spec = GetSpec(parent);
        auto add = [&](const TfToken& list, auto child_of) {
            const VtValue* names = spec->find(list);
            if (!names || !names->IsHolding<TfTokenVector>()) return;
            for (const TfToken& name : names->UncheckedGet<TfTokenVector>()) {
                if (name.IsEmpty()) continue;
                // A child listed but gone (a layer being written out drops
                // specs alone) has nothing below it to find.
                SdfPath child = child_of(name);
                if (!child.IsEmpty() && HasSpec(child) && seen.insert(child).second) out.push_back(std::move(child));
            }
        };
        add(keys.PrimChildren, [&](const TfToken& name) { return parent.AppendChild(name); });
        add(keys.PropertyChildren, [&](const TfToken& name) { return parent.AppendProperty(name); });
        add(keys.VariantSetChildren,
            [&](const TfToken& name) { return parent.AppendVariantSelection(name.GetString(), ""); });
        // A variant set spec "/A{set=}" lists its variants, which sit beside
        // it: below `path` only when the set is not `path` itself.
        if (next == 0 || spec->type() != SdfSpecType::VariantSet) continue;
        add(keys.VariantChildren, [&](const TfToken& name) {
            return parent.GetParentPath().AppendVariantSelection(parent.GetVariantSelection().first, name.GetString());
        });
    }
    return out;
}

std::vector<SdfPathFieldIndex::Site> SdfLayerData::FieldsNamingAtOrBelow(const SdfPath& path) const {
    const std::lock_guard<std::mutex> lock(path_index_mutex_);
    if (!path_index_) {
        // Installed only once whole: a build cut short by a throw would
        // otherwise stay and miss fields.
        auto built = std::make_unique<SdfPathFieldIndex>();
        for (std::size_t i = 0; i < count_; ++i)
            for (const auto& [name, value] : entry(i).spec.fields) built->Add(entry(i).path, name, value);
        path_index_ = std::move(built);
    }
    try {
        for (const SdfPathFieldIndex::Site& stale : path_index_->TakeStale()) {
            const SdfSpecData* spec = GetSpec(stale.spec);
            if (!spec) continue;
            // Filing twice files once, so a field refiled since is no harm.
            for (const auto& [name, value] : spec->fields)
                if (stale.field.IsEmpty() || name == stale.field) path_index_->Add(stale.spec, name, value);
        }
    } catch (...) {
        // The fields taken off the stale list would be lost: the next ask
        // builds the index anew.
        path_index_.reset();
        throw;
    }
    return path_index_->FieldsNamingAtOrBelow(path);
}

std::vector<TfToken> SdfLayerData::ListFields(const SdfPath& path) const {
    std::vector<TfToken> out;
    if (const auto* spec = GetSpec(path)) {
        out.reserve(spec->fields.size());
        for (const auto& field : spec->fields) out.push_back(field.first);
    }
    return out;
}

}  // namespace tovel::usd
