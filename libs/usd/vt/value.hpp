#pragma once

// VtValue: holds one value of any type. The held value is immutable and
// shared between copies; setting a new value replaces it.
//
// A VtValue is two pointers: the table of its type's operations and eight
// bytes of storage. Small values (numbers, tokens, paths, arrays, which are
// themselves one pointer: at most 8 bytes, cheap to move) live in that
// storage; anything larger (strings, vectors, dictionaries, list ops) is held
// once in a counted heap block, so copying a value never copies what it
// holds. A layer holds millions of field values: the inline ones cost no
// allocation to make or to free.
//
// Get<T>() on the wrong type throws; use IsHolding<T>() or GetWithDefault
// when the type is not known.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <type_traits>
#include <utility>

#include "libs/usd/vt/array.hpp"
#include "libs/usd/vt/counted.hpp"

namespace tovel::usd {

class VtValue {
public:
    VtValue() noexcept {}
    template <class T>
        requires(!std::is_same_v<std::decay_t<T>, VtValue>)
    VtValue(T&& value) {
        using U = std::decay_t<T>;
        if constexpr (is_local<U>) new (storage_) U(std::forward<T>(value));
        else new (storage_) Shared<U>(VtCounted<U>::make(std::forward<T>(value)));
        ops_ = &OpsFor<U>::ops;
    }
    VtValue(const char* text);
    VtValue(const VtValue& other) : ops_(other.ops_) {
        if (ops_) ops_->copy(other.storage_, storage_);
    }
    VtValue(VtValue&& other) noexcept : ops_(other.ops_) {
        if (ops_) {
            ops_->move(other.storage_, storage_);
            other.ops_ = nullptr;
        }
    }
    VtValue& operator=(const VtValue& other) {
        if (this != &other) {
            VtValue copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    VtValue& operator=(VtValue&& other) noexcept {
        if (this != &other) {
            reset();
            if (other.ops_) {
                other.ops_->move(other.storage_, storage_);
                ops_ = other.ops_;
                other.ops_ = nullptr;
            }
        }
        return *this;
    }
    ~VtValue() { reset(); }

    bool IsEmpty() const { return ops_ == nullptr; }
    template <class T>
    bool IsHolding() const {
        return ops_ && (ops_ == &OpsFor<T>::ops || ops_->type() == typeid(T));
    }
    template <class T>
    const T& Get() const {
        if (!IsHolding<T>()) throw std::runtime_error("VtValue holds " + GetTypeName() + ", not the type asked for");
        return UncheckedGet<T>();
    }
    template <class T>
    const T& UncheckedGet() const {
        if constexpr (is_local<T>) return *std::launder(reinterpret_cast<const T*>(storage_));
        else return **std::launder(reinterpret_cast<const Shared<T>*>(storage_));
    }
    template <class T>
    T GetWithDefault(const T& fallback = T()) const {
        return IsHolding<T>() ? UncheckedGet<T>() : fallback;
    }

    // Empties the value and returns what it held (a default T when it held
    // no T). The held object is moved out when no other copy shares it, so
    // growing a large held array one item at a time costs no copies.
    template <class T>
    T Remove() {
        if (!IsHolding<T>()) {
            reset();
            return T();
        }
        return UncheckedRemove<T>();
    }
    template <class T>
    T UncheckedRemove() {
        T out = [&] {
            if constexpr (is_local<T>) {
                return T(std::move(*std::launder(reinterpret_cast<T*>(storage_))));
            } else {
                auto& shared = *std::launder(reinterpret_cast<Shared<T>*>(storage_));
                if (shared.get()->unique()) return T(std::move(shared.get()->value));
                return T(*shared);
            }
        }();
        reset();
        return out;
    }

    std::type_index GetTypeid() const { return ops_ ? std::type_index(ops_->type()) : typeid(void); }
    // Registered value type name ("float3[]", "token", "dictionary", ...) or the C++ name.
    std::string GetTypeName() const;
    bool IsArrayValued() const { return ops_ && ops_->array_size(storage_) >= 0; }
    std::size_t GetArraySize() const {
        if (!ops_) return 0;
        long long size = ops_->array_size(storage_);
        return size < 0 ? 0 : std::size_t(size);
    }

    bool operator==(const VtValue& other) const {
        if (!ops_ || !other.ops_) return ops_ == other.ops_;
        if (ops_ != other.ops_ && ops_->type() != other.ops_->type()) return false;
        return ops_->equals(storage_, other.storage_);
    }

    // Whether both hold the very same value: the same type and the same
    // bits, which for a value held on the heap means the same block. Equal
    // values need not be identical (0.0 and -0.0, two arrays built apart),
    // and identical floats need not be equal (NaN); this is what lets a
    // holder of values stand in for another without anyone seeing it.
    bool IsIdenticalTo(const VtValue& other) const {
        if (!ops_ || !other.ops_) return ops_ == other.ops_;
        if (ops_ != other.ops_ && ops_->type() != other.ops_->type()) return false;
        return ((identity_bits() ^ other.identity_bits()) & ops_->identity_mask) == 0;
    }
    // A hash for finding identical values (not equal ones). It mixes the
    // type's table address, which is one per type in a program; were a
    // type to have two, identical values would only be missed.
    std::size_t IdentityHash() const {
        if (!ops_) return 0;
        return std::size_t(((identity_bits() & ops_->identity_mask) ^ reinterpret_cast<std::uintptr_t>(ops_)) *
                           0x9e3779b97f4a7c15ull);
    }

private:
    static constexpr std::size_t kLocalSize = 8;
    static constexpr std::size_t kLocalAlign = 8;
    template <class T>
    static constexpr bool is_local = sizeof(T) <= kLocalSize && alignof(T) <= kLocalAlign &&
                                     std::is_nothrow_move_constructible_v<T>;
    // The storage of a value held on the heap: one counted block, shared
    // by every copy.
    template <class T>
    class Shared {
    public:
        explicit Shared(VtCounted<T>* counted) noexcept : counted_(counted) {}
        Shared(const Shared& other) noexcept : counted_(other.counted_) { VtCounted<T>::retain(counted_); }
        Shared(Shared&& other) noexcept : counted_(std::exchange(other.counted_, nullptr)) {}
        Shared& operator=(const Shared&) = delete;
        ~Shared() { VtCounted<T>::release(counted_); }
        const T& operator*() const noexcept { return counted_->value; }
        VtCounted<T>* get() const noexcept { return counted_; }
        bool operator==(const Shared& other) const noexcept { return counted_ == other.counted_; }

    private:
        VtCounted<T>* counted_;
    };

    // What the storage holds, by type: the storage is raw bytes, so every
    // operation on it goes through the table of the type it was made with.
    struct Ops {
        const std::type_info& (*type)();
        void (*copy)(const unsigned char* from, unsigned char* to);
        void (*move)(unsigned char* from, unsigned char* to);  // leaves `from` destroyed
        void (*destroy)(unsigned char* storage);
        bool (*equals)(const unsigned char* a, const unsigned char* b);
        long long (*array_size)(const unsigned char* storage);
        // Which bits of the storage (read as one little-endian word) make
        // the value's identity: the object itself when held inline (a
        // type's padding can only make identical values look different,
        // never the reverse), the block's address when held on the heap.
        // A type without state has none: its one byte is never written, so
        // any two of its values are identical whatever that byte holds.
        std::uint64_t identity_mask;
    };
    template <class T>
    struct OpsFor {
        using Stored = std::conditional_t<is_local<T>, T, Shared<T>>;
        static const Stored& stored(const unsigned char* s) { return *std::launder(reinterpret_cast<const Stored*>(s)); }
        static Stored& stored(unsigned char* s) { return *std::launder(reinterpret_cast<Stored*>(s)); }
        static const T& value(const unsigned char* s) {
            if constexpr (is_local<T>) return stored(s);
            else return *stored(s);
        }
        static constexpr Ops ops = {
            []() -> const std::type_info& { return typeid(T); },
            [](const unsigned char* from, unsigned char* to) { new (to) Stored(stored(from)); },
            [](unsigned char* from, unsigned char* to) {
                new (to) Stored(std::move(stored(from)));
                stored(from).~Stored();
            },
            [](unsigned char* s) { stored(s).~Stored(); },
            [](const unsigned char* a, const unsigned char* b) {
                if constexpr (!is_local<T>)
                    if (stored(a) == stored(b)) return true;
                return value(a) == value(b);
            },
            [](const unsigned char* s) -> long long {
                if constexpr (VtIsArray<T>::value) return static_cast<long long>(value(s).size());
                else return -1;
            },
            std::is_empty_v<Stored> ? std::uint64_t(0)
            : sizeof(Stored) >= 8   ? ~std::uint64_t(0)
                                    : (std::uint64_t(1) << (8 * sizeof(Stored))) - 1,
        };
    };

    // The storage as one word; bytes past the held object are masked off
    // by the type's identity_mask before they count.
    std::uint64_t identity_bits() const {
        std::uint64_t bits;
        std::memcpy(&bits, storage_, sizeof bits);
        return bits;
    }

    void reset() noexcept {
        if (ops_) {
            ops_->destroy(storage_);
            ops_ = nullptr;
        }
    }

    const Ops* ops_ = nullptr;
    alignas(kLocalAlign) unsigned char storage_[kLocalSize];
};
static_assert(std::endian::native == std::endian::little, "identity masks take the held object's bytes from the word's low end");
static_assert(sizeof(VtValue) == 16, "a layer holds a value per field: keep it two pointers");


// The value's display text: shortest round-trip numbers, true/false,
// "(1, 2, 3)", "[...]", "( (1, 0), (0, 1) )", tokens and strings bare,
// "@path@" for assets; nothing for an empty value.
// Only a VtValue itself prints so: other types must not turn into one
// implicitly just to be printed.
std::ostream& VtStreamOut(std::ostream& stream, const VtValue& value);
template <class V>
    requires std::is_same_v<V, VtValue>
std::ostream& operator<<(std::ostream& stream, const V& value) {
    return VtStreamOut(stream, value);
}

}  // namespace tovel::usd

// VtDictionary holds VtValues, so it is defined once VtValue is complete;
// every user of values may use it.
#include "libs/usd/vt/dictionary.hpp"
