#pragma once

// VtValue: holds one value of any type. The held value is immutable and
// shared between copies; setting a new value replaces it.
//
// Get<T>() on the wrong type throws; use IsHolding<T>() or GetWithDefault
// when the type is not known.

#include <cstddef>
#include <iosfwd>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <type_traits>

#include "libs/usd/vt/array.hpp"

namespace tovel::usd {

class VtValue {
public:
    VtValue() = default;
    template <class T>
        requires(!std::is_same_v<std::decay_t<T>, VtValue>)
    VtValue(T&& value)
        : holder_(std::make_shared<Held<std::decay_t<T>>>(std::forward<T>(value))) {}
    VtValue(const char* text);

    bool IsEmpty() const { return holder_ == nullptr; }
    template <class T>
    bool IsHolding() const {
        return holder_ && holder_->type() == typeid(T);
    }
    template <class T>
    const T& Get() const {
        if (!IsHolding<T>()) throw std::runtime_error("VtValue holds " + GetTypeName() + ", not the type asked for");
        return static_cast<const Held<T>&>(*holder_).value;
    }
    template <class T>
    const T& UncheckedGet() const {
        return static_cast<const Held<T>&>(*holder_).value;
    }
    template <class T>
    T GetWithDefault(const T& fallback = T()) const {
        return IsHolding<T>() ? UncheckedGet<T>() : fallback;
    }

    std::type_index GetTypeid() const { return holder_ ? std::type_index(holder_->type()) : typeid(void); }
    // Registered value type name ("float3[]", "token", "dictionary", ...) or the C++ name.
    std::string GetTypeName() const;
    bool IsArrayValued() const { return holder_ && holder_->array_size() >= 0; }
    std::size_t GetArraySize() const { return holder_ ? std::size_t(std::max<long long>(holder_->array_size(), 0)) : 0; }

    bool operator==(const VtValue& other) const {
        if (holder_ == other.holder_) return true;
        if (!holder_ || !other.holder_) return false;
        return holder_->type() == other.holder_->type() && holder_->equals(*other.holder_);
    }

private:
    struct Holder {
        virtual ~Holder() = default;
        virtual const std::type_info& type() const = 0;
        virtual bool equals(const Holder& other) const = 0;
        virtual long long array_size() const = 0;
    };
    template <class T>
    struct Held final : Holder {
        template <class U>
        explicit Held(U&& v) : value(std::forward<U>(v)) {}
        const std::type_info& type() const override { return typeid(T); }
        bool equals(const Holder& other) const override {
            return value == static_cast<const Held<T>&>(other).value;
        }
        long long array_size() const override {
            if constexpr (VtIsArray<T>::value) return static_cast<long long>(value.size());
            else return -1;
        }
        T value;
    };
    std::shared_ptr<const Holder> holder_;
};

// Ordered by key, like the text format writes dictionaries.
using VtDictionary = std::map<std::string, VtValue>;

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
