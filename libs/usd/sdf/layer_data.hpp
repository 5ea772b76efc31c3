#pragma once

// SdfLayerData: what a layer holds, independent of its file format. Every
// spec is addressed by its path and carries a spec type and named fields.
// Children are fields too ("primChildren", "properties",
// "variantSetChildren", "variantChildren"), so readers of every format fill
// the same structure and writers walk it the same way.
//
// A layer may hold hundreds of thousands of specs, most with a handful of
// fields, so the store is laid out for size: specs sit in fixed-size chunks
// (no node for each spec, no copying as the layer grows) found through an
// open-addressing index keyed by the path's node, and each spec's fields sit
// in one block sized to them.

#include <atomic>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "libs/usd/sdf/path.hpp"
#include "libs/usd/sdf/path_field_index.hpp"
#include "libs/usd/sdf/types.hpp"
#include "libs/usd/tf/token.hpp"
#include "libs/usd/vt/value.hpp"

namespace tovel::usd {

// A forward iterator over the items of a store that finds them by number
// (`owner->item(i)`): a layer's entries, a list's fields.
template <class Owner, class Reference>
class SdfIndexIterator {
public:
    using value_type = std::remove_cvref_t<Reference>;
    using reference = Reference;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::forward_iterator_tag;
    SdfIndexIterator() = default;
    Reference operator*() const { return owner_->item(index_); }
    auto operator->() const
        requires std::is_reference_v<Reference>
    {
        return &owner_->item(index_);
    }
    SdfIndexIterator& operator++() {
        ++index_;
        return *this;
    }
    SdfIndexIterator operator++(int) {
        SdfIndexIterator old = *this;
        ++index_;
        return old;
    }
    bool operator==(const SdfIndexIterator& other) const { return index_ == other.index_; }

private:
    friend Owner;
    SdfIndexIterator(const Owner* owner, std::size_t index) : owner_(owner), index_(index) {}
    const Owner* owner_ = nullptr;
    std::size_t index_ = 0;
};

// The fields of one spec in authored order (it is what writers reproduce),
// in one heap block: a reference count, the count of fields, the capacity,
// the names, then the values; an empty list holds no block. Names with an
// id (SdfFieldNameIds: the names layers use all the time) take two bytes;
// a list holding any other name keeps full tokens instead. Lookups are
// linear over a handful of fields; once there are more than kIndexFrom, a
// name index keeps a file that gives one description any number of fields from
// costing their square.
//
// Copies share the block (copy on write): many descriptions of a layer carry the
// very same fields (every xformOpOrder attribute, every relationship of a
// group), and a copied layer costs nothing until it is edited. Every change
// (append, erase, the non-const find) first gives this list a block of its
// own when another list shares it, so an edit never reaches a sharer. Reads
// never change the block, so many threads may read lists sharing one, and
// copies sharing one may be edited on different threads at once.
//
// The list also keeps a small tag for its owner (the spec's type) in the
// spare low bits of its block pointer: a layer holds one list for every
// spec, and a separate member would cost each spec eight bytes once padded.
// The tag belongs to the list, not the block: it travels with copies and
// moves, is kept by every change to the fields, and lists sharing a block
// may carry different tags.
class SdfFieldList {
public:
    // A field as iteration and indexing show it: the name and the value,
    // both living in the list's block (or the name table).
    using value_type = std::pair<const TfToken&, const VtValue&>;
    using reference = value_type;
    static constexpr std::size_t kIndexFrom = 16;

    using const_iterator = SdfIndexIterator<SdfFieldList, value_type>;

    SdfFieldList() = default;
    SdfFieldList(const SdfFieldList& other) noexcept;
    SdfFieldList& operator=(const SdfFieldList& other) noexcept;
    SdfFieldList(SdfFieldList&& other) noexcept : bits_(std::exchange(other.bits_, 0)) {}
    SdfFieldList& operator=(SdfFieldList&& other) noexcept;
    ~SdfFieldList() { clear(); }

    std::size_t size() const { return head() ? head()->size : 0; }
    bool empty() const { return size() == 0; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    reference operator[](std::size_t i) const { return item(i); }

    const VtValue* find(const TfToken& name) const;
    // The field's value to change in place; the list stops sharing its
    // block first (only when the field exists).
    VtValue* find(const TfToken& name);
    // Adds a field the list does not hold yet, after the others.
    void append(TfToken name, VtValue value);
    // Removes the field, keeping the order of the rest; false when absent.
    bool erase(const TfToken& name);
    void clear() noexcept;

    // Whether both lists hold the very same fields: the same names in the
    // same order and identical values (VtValue::IsIdenticalTo), so either
    // may stand for the other. Lists sharing a block always are.
    bool IsIdenticalTo(const SdfFieldList& other) const;
    std::size_t IdentityHash() const;
    // Makes this list share `other`'s block, keeping its own tag. For
    // readers that found an identical list.
    void ShareFieldsOf(const SdfFieldList& other) noexcept;
    bool SharesFieldsWith(const SdfFieldList& other) const { return head() && head() == other.head(); }

    static constexpr unsigned kTagBits = 4;
    unsigned tag() const { return unsigned(bits_ & kTagMask); }
    void set_tag(unsigned tag) { bits_ = (bits_ & ~kTagMask) | (std::uintptr_t(tag) & kTagMask); }

private:
    static constexpr std::uintptr_t kTagMask = (std::uintptr_t(1) << kTagBits) - 1;
    static constexpr std::size_t kBlockAlign = std::size_t(1) << kTagBits;
    using Index = std::unordered_map<TfToken, std::uint32_t, TfTokenHash>;
    // The names follow the header (two-byte ids right after it, or tokens
    // from the next eight-byte boundary when the list is wide), then the
    // values from an eight-byte boundary; a block with room for more than
    // kIndexFrom fields also has a slot for the index after them. Only a
    // block held by one list changes; a shared one (and its index) stays
    // as it is until its last holder lets go.
    struct Block {
        std::atomic<std::uint32_t> refs{1};
        std::uint32_t size = 0;
        std::uint32_t shape = 0;  // the capacity, and kWide
    };
    static constexpr std::uint32_t kWide = std::uint32_t(1) << 31;
    struct Layout {
        std::size_t values;  // offset of the values
        std::size_t index;   // offset of the index slot
        std::size_t bytes;   // the whole block
    };
    static Layout layout(std::uint32_t capacity, bool wide) {
        auto round8 = [](std::size_t n) { return (n + 7) & ~std::size_t(7); };
        Layout out;
        out.values = wide ? 16 + capacity * sizeof(TfToken) : round8(sizeof(Block) + capacity * sizeof(std::uint16_t));
        out.index = out.values + capacity * sizeof(VtValue);
        out.bytes = out.index + (capacity > kIndexFrom ? sizeof(Index*) : 0);
        return out;
    }

    Block* head() const { return reinterpret_cast<Block*>(bits_ & ~kTagMask); }
    void set_head(Block* block) { bits_ = reinterpret_cast<std::uintptr_t>(block) | (bits_ & kTagMask); }
    static std::uint32_t capacity_of(const Block* block) { return block->shape & ~kWide; }
    static bool is_wide(const Block* block) { return block->shape & kWide; }
    static unsigned char* bytes(const Block* block) {
        return reinterpret_cast<unsigned char*>(const_cast<Block*>(block));
    }
    static std::uint16_t* ids(const Block* block) { return reinterpret_cast<std::uint16_t*>(bytes(block) + sizeof(Block)); }
    static TfToken* tokens(const Block* block) { return reinterpret_cast<TfToken*>(bytes(block) + 16); }
    static VtValue* values(const Block* block) {
        return reinterpret_cast<VtValue*>(bytes(block) + layout(capacity_of(block), is_wide(block)).values);
    }
    static Index** index_slot(const Block* block) {
        return reinterpret_cast<Index**>(bytes(block) + layout(capacity_of(block), is_wide(block)).index);
    }
    VtValue* values() const { return values(head()); }
    const TfToken& name(std::size_t i) const;
    friend const_iterator;
    reference item(std::size_t i) const { return {name(i), values()[i]}; }
    Index* index() const { return head() && capacity_of(head()) > kIndexFrom ? *index_slot(head()) : nullptr; }
    static Block* allocate(std::uint32_t capacity, bool wide);
    static void release(Block* block) noexcept;
    // Frees a block no list holds any more.
    static void destroy(Block* block) noexcept;
    // Gives the list a block of `capacity` (at least its count) held by it
    // alone, moving the fields when it held the old one alone, copying
    // them otherwise; `wide` only ever turns a list wide.
    void reallocate(std::uint32_t capacity, bool wide);
    void make_unique();
    void reindex();

    // The block's address, with the tag in its low bits (blocks are
    // allocated aligned to kBlockAlign, so those bits are free).
    std::uintptr_t bits_ = 0;
};

static_assert(int(SdfSpecType::VariantSet) < (1 << SdfFieldList::kTagBits), "a spec type fits the list's tag");

struct SdfSpecData {
    SdfSpecData() = default;
    explicit SdfSpecData(SdfSpecType type) { set_type(type); }

    SdfSpecType type() const { return SdfSpecType(fields.tag()); }
    void set_type(SdfSpecType type) { fields.set_tag(unsigned(type)); }

    // Holds the spec's type too (see SdfFieldList's tag).
    SdfFieldList fields;

    const VtValue* find(const TfToken& name) const { return fields.find(name); }
};

class SdfLayerData {
public:
    struct Entry {
        SdfPath path;
        SdfSpecData spec;
    };
    static_assert(sizeof(SdfSpecData) == sizeof(void*), "a layer holds a field list for every spec: keep it one pointer");

    SdfLayerData() = default;
    SdfLayerData(const SdfLayerData& other);
    SdfLayerData& operator=(const SdfLayerData& other);
    SdfLayerData(SdfLayerData&& other) noexcept { *this = std::move(other); }
    SdfLayerData& operator=(SdfLayerData&& other) noexcept;

    bool HasSpec(const SdfPath& path) const { return GetSpec(path) != nullptr; }
    SdfSpecType GetSpecType(const SdfPath& path) const;
    // Creates the spec, or changes the type of an existing one.
    void CreateSpec(const SdfPath& path, SdfSpecType type);
    void EraseSpec(const SdfPath& path);
    const SdfSpecData* GetSpec(const SdfPath& path) const;

    bool HasField(const SdfPath& path, const TfToken& field) const { return Get(path, field) != nullptr; }
    // The field's value, or null. It stays valid until this description is
    // next edited (any of its fields, even one set in place: a list sharing
    // its block takes a block of its own first) or erased, or the layer is
    // cleared or assigned; edits of other descriptions, also of ones that
    // shared its block, and copies of the layer leave it be.
    const VtValue* Get(const SdfPath& path, const TfToken& field) const;
    // Sets a field of an existing spec; an empty value erases the field.
    void Set(const SdfPath& path, const TfToken& field, VtValue value);
    void Erase(const SdfPath& path, const TfToken& field);
    // The stored value of an existing field, to change in place (null when
    // there is none). Never store an empty value through it.
    VtValue* GetMutable(const SdfPath& path, const TfToken& field);
    std::vector<TfToken> ListFields(const SdfPath& path) const;
    // Every spec whose path has `path` as a prefix (its own first, when it
    // exists; parents before children), found through the children lists:
    // every spec below another is listed in its parent's (SdfLayer's edits
    // and the readers keep that), so this costs the subtree, not the layer.
    // A prim's variant sets and their variants are below it; a variant set
    // spec's variants sit beside it ("/A{set=x}" beside "/A{set=}").
    [[nodiscard]] std::vector<SdfPath> SpecsAtOrBelow(const SdfPath& path) const;
    // The field list of an existing prim or property description, for
    // readers that let it share an identical list's block (null when the
    // path has none).
    SdfFieldList* GetFieldsForEdit(const SdfPath& path);

    template <class T>
    T GetAs(const SdfPath& path, const TfToken& field, const T& fallback = T()) const {
        const VtValue* value = Get(path, field);
        return value && value->IsHolding<T>() ? value->UncheckedGet<T>() : fallback;
    }

    std::size_t size() const { return count_; }
    void clear();

    // Every spec, as entries with `path` and `spec`. The order is the
    // store's own: stable while no spec is erased, and the same for the
    // same edits, but neither sorted nor the order of creation.
    using const_iterator = SdfIndexIterator<SdfLayerData, const Entry&>;
    class SpecRange {
    public:
        const_iterator begin() const { return {data_, 0}; }
        const_iterator end() const { return {data_, data_->count_}; }
        std::size_t size() const { return data_->count_; }

    private:
        friend class SdfLayerData;
        explicit SpecRange(const SdfLayerData* data) : data_(data) {}
        const SdfLayerData* data_;
    };
    SpecRange specs() const { return SpecRange(this); }

    // The fields holding a path at or below `path` that a namespace edit
    // follows (see SdfPathFieldIndex), in path order of their specs. The
    // index answering it is built from every spec the first time this data
    // is asked, then kept up to date by every edit, so data that is only
    // read, copied or written never builds one. Like every read, safe from
    // several threads at once while no thread edits the data.
    [[nodiscard]] std::vector<SdfPathFieldIndex::Site> FieldsNamingAtOrBelow(const SdfPath& path) const;

private:
    static constexpr std::size_t kChunkBits = 10;
    static constexpr std::size_t kChunk = std::size_t(1) << kChunkBits;
    static constexpr std::uint32_t kNoEntry = 0;

    Entry& entry(std::size_t i) const { return chunks_[i >> kChunkBits][i & (kChunk - 1)]; }
    friend const_iterator;
    const Entry& item(std::size_t i) const { return entry(i); }
    // The slot holding `path`'s entry, or the empty slot where it would go.
    std::size_t find_slot(const SdfPath& path) const;
    std::size_t home_slot(const SdfPath& path) const;
    void grow_index();
    SdfSpecData* find_for_edit(const SdfPath& path);

    // Entries [0, count_) in chunks of kChunk; erasing moves the last entry
    // into the hole.
    std::vector<std::unique_ptr<Entry[]>> chunks_;
    std::size_t count_ = 0;
    // Linear probing over entry numbers plus one (kNoEntry marks a free
    // slot); a power of two in size, at most three quarters full.
    std::vector<std::uint32_t> slots_;
    unsigned slot_shift_ = 64;

    // The spec edited last: readers set field after field of one spec, and
    // paths compare by identity, so this saves a lookup per field. Only
    // edits use it (they need the layer alone anyway); erasing a spec moves
    // another, so it forgets; a copy starts without it.
    struct LastEdited {
        SdfPath path;
        SdfSpecData* spec = nullptr;
        LastEdited() = default;
        LastEdited(const LastEdited&) {}
        LastEdited& operator=(const LastEdited&) {
            path = SdfPath();
            spec = nullptr;
            return *this;
        }
        LastEdited(LastEdited&& other) noexcept { *this = std::move(other); }
        LastEdited& operator=(LastEdited&& other) noexcept {
            // Chunks move with the data, so the pointer stays good.
            path = std::move(other.path);
            spec = other.spec;
            other.spec = nullptr;
            return *this;
        }
    };
    LastEdited last_;

    // Null until first asked for; every edit keeps it current once built.
    // Only copies of a field's value are filed, so a field handed out to be
    // changed in place (GetMutable, GetFieldsForEdit) is refiled from what
    // it holds at the next ask; past kMaxStale of those (or the spec count,
    // if more) the index is dropped and rebuilt instead. Whole-content
    // changes (clear, assignment) drop it too. The lock only orders
    // readers building or refiling it; edits run alone.
    static constexpr std::size_t kMaxStale = 1024;
    void drop_path_index_if_stale_grows();
    mutable std::unique_ptr<SdfPathFieldIndex> path_index_;
    mutable std::mutex path_index_mutex_;
};

}  // namespace tovel::usd
