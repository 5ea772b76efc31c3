#pragma once

// TfWeakPtr: a handle that names an object without keeping it alive.
//
// It converts implicitly from a TfRefPtr (and back, giving a null RefPtr
// once the object is gone), reads false once the object is destroyed, and
// throws std::runtime_error when an expired handle is dereferenced: a
// dangling handle is a caller's bug that must not turn into a use after
// free. Identity is the object's ownership block, so two handles compare
// equal exactly when they were made from the same object, even after it
// died and its address was reused.
//
// Checking and then using a handle is not atomic: an object one thread
// uses must be kept alive (by a RefPtr) while another could drop it.

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>

#include "libs/usd/tf/ref_ptr.hpp"

namespace tovel::usd {

template <class T>
class TfWeakPtr {
public:
    TfWeakPtr() = default;
    TfWeakPtr(std::nullptr_t) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    TfWeakPtr(const TfRefPtr<U>& object) : weak_(object), raw_(object.get()) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    TfWeakPtr(const TfWeakPtr<U>& other) : weak_(other.weak_), raw_(other.raw_) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    explicit TfWeakPtr(const std::weak_ptr<U>& weak) : weak_(weak), raw_(weak.lock().get()) {}

    bool IsExpired() const { return raw_ == nullptr || weak_.expired(); }
    explicit operator bool() const { return !IsExpired(); }

    // Throws std::runtime_error when the object is gone.
    T* operator->() const { return checked(); }
    T& operator*() const { return *checked(); }
    // The object, or null once it is gone.
    T* get() const { return IsExpired() ? nullptr : raw_; }
    // A strong reference, null once the object is gone.
    TfRefPtr<T> lock() const { return weak_.lock(); }
    operator TfRefPtr<T>() const { return weak_.lock(); }
    // Stable for the life of the handle; equal for equal handles.
    const void* GetUniqueIdentifier() const { return raw_; }

    template <class U>
    bool operator==(const TfWeakPtr<U>& other) const {
        return !weak_.owner_before(other.weak_) && !other.weak_.owner_before(weak_) && raw_ == other.raw_;
    }
    template <class U>
    bool operator==(const TfRefPtr<U>& other) const {
        return !weak_.owner_before(other) && !other.owner_before(weak_) && raw_ == other.get();
    }
    bool operator==(std::nullptr_t) const { return IsExpired(); }
    template <class U>
    bool operator<(const TfWeakPtr<U>& other) const {
        return weak_.owner_before(other.weak_);
    }

private:
    template <class U>
    friend class TfWeakPtr;

    T* checked() const {
        if (IsExpired()) throw std::runtime_error("a handle was used after the object it names was destroyed");
        return raw_;
    }

    std::weak_ptr<T> weak_;
    T* raw_ = nullptr;
};

}  // namespace tovel::usd

template <class T>
struct std::hash<tovel::usd::TfWeakPtr<T>> {
    std::size_t operator()(const tovel::usd::TfWeakPtr<T>& handle) const {
        return std::hash<const void*>()(handle.GetUniqueIdentifier());
    }
};
