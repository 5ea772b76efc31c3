#pragma once

// VtArray<T>: the array value type, shared on copy and copied on write.
//
// Copies share one buffer, so reading an attribute's array out of a layer,
// handing it on and keeping it cost no element copies however large it is.
// Any call that may change the elements (the non-const accessors and
// iterators, and every modifier) first makes the buffer this array's own when
// another array still shares it. Read through a const array (or cbegin/cend,
// cdata) to avoid that copy when the array was shared.
//
// Two arrays sharing a buffer may be used from different threads; one array
// object is, like any value, not written and read at once.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "libs/usd/vt/counted.hpp"

namespace tovel::usd {

template <class T>
class VtArray {
    using Buffer = std::vector<T>;
    using Rep = VtCounted<Buffer>;

public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = typename Buffer::reference;
    using const_reference = typename Buffer::const_reference;
    using pointer = typename Buffer::pointer;
    using const_pointer = typename Buffer::const_pointer;
    using iterator = typename Buffer::iterator;
    using const_iterator = typename Buffer::const_iterator;
    using reverse_iterator = typename Buffer::reverse_iterator;
    using const_reverse_iterator = typename Buffer::const_reverse_iterator;

    VtArray() noexcept = default;
    explicit VtArray(size_type count) : data_(Rep::make(count)) {}
    VtArray(size_type count, const T& value) : data_(Rep::make(count, value)) {}
    VtArray(std::initializer_list<T> values) : data_(Rep::make(values)) {}
    template <class InputIt>
        requires(!std::is_integral_v<InputIt>)
    VtArray(InputIt first, InputIt last) : data_(Rep::make(first, last)) {}
    VtArray(Buffer values) : data_(Rep::make(std::move(values))) {}

    VtArray(const VtArray& other) noexcept : data_(other.data_) { Rep::retain(data_); }
    VtArray(VtArray&& other) noexcept : data_(std::exchange(other.data_, nullptr)) {}
    VtArray& operator=(const VtArray& other) noexcept {
        Rep::retain(other.data_);
        reset(other.data_);
        return *this;
    }
    VtArray& operator=(VtArray&& other) noexcept {
        if (this != &other) reset(std::exchange(other.data_, nullptr));
        return *this;
    }
    VtArray& operator=(std::initializer_list<T> values) {
        reset(Rep::make(values));
        return *this;
    }
    ~VtArray() { Rep::release(data_); }

    // The elements as a vector, without a copy.
    operator const Buffer&() const { return read(); }
    const Buffer& as_vector() const { return read(); }

    // Whether this array and `other` share one buffer (copies of each other
    // that neither has written since).
    bool IsIdentical(const VtArray& other) const { return data_ == other.data_; }

    size_type size() const noexcept { return data_ ? data_->value.size() : 0; }
    bool empty() const noexcept { return size() == 0; }
    size_type capacity() const noexcept { return data_ ? data_->value.capacity() : 0; }
    size_type max_size() const noexcept { return read().max_size(); }

    const_reference operator[](size_type i) const { return data_->value[i]; }
    reference operator[](size_type i) { return write()[i]; }
    const_reference at(size_type i) const { return read().at(i); }
    reference at(size_type i) { return write().at(i); }
    const_reference front() const { return data_->value.front(); }
    reference front() { return write().front(); }
    const_reference back() const { return data_->value.back(); }
    reference back() { return write().back(); }
    const T* data() const noexcept { return data_ ? data_->value.data() : nullptr; }
    T* data() { return write().data(); }
    const T* cdata() const noexcept { return data(); }

    const_iterator begin() const noexcept { return read().begin(); }
    const_iterator end() const noexcept { return read().end(); }
    const_iterator cbegin() const noexcept { return read().cbegin(); }
    const_iterator cend() const noexcept { return read().cend(); }
    iterator begin() { return write().begin(); }
    iterator end() { return write().end(); }
    const_reverse_iterator rbegin() const noexcept { return read().rbegin(); }
    const_reverse_iterator rend() const noexcept { return read().rend(); }
    reverse_iterator rbegin() { return write().rbegin(); }
    reverse_iterator rend() { return write().rend(); }

    void reserve(size_type count) { write().reserve(count); }
    void shrink_to_fit() { write().shrink_to_fit(); }
    void resize(size_type count) { write().resize(count); }
    void resize(size_type count, const T& value) { write().resize(count, value); }
    void clear() noexcept { reset(nullptr); }
    void push_back(const T& value) { write().push_back(value); }
    void push_back(T&& value) { write().push_back(std::move(value)); }
    template <class... Args>
    reference emplace_back(Args&&... args) {
        return write().emplace_back(std::forward<Args>(args)...);
    }
    void pop_back() { write().pop_back(); }
    void assign(size_type count, const T& value) { reset(Rep::make(count, value)); }
    template <class InputIt>
        requires(!std::is_integral_v<InputIt>)
    void assign(InputIt first, InputIt last) {
        reset(Rep::make(first, last));
    }
    void assign(std::initializer_list<T> values) { reset(Rep::make(values)); }

    // Position-taking modifiers take iterators of this array's own buffer:
    // get them from the non-const begin()/end(), which already made it own.
    iterator insert(const_iterator at, const T& value) { return write().insert(at, value); }
    iterator insert(const_iterator at, T&& value) { return write().insert(at, std::move(value)); }
    iterator insert(const_iterator at, size_type count, const T& value) { return write().insert(at, count, value); }
    template <class InputIt>
        requires(!std::is_integral_v<InputIt>)
    iterator insert(const_iterator at, InputIt first, InputIt last) {
        return write().insert(at, first, last);
    }
    iterator insert(const_iterator at, std::initializer_list<T> values) { return write().insert(at, values); }
    template <class... Args>
    iterator emplace(const_iterator at, Args&&... args) {
        return write().emplace(at, std::forward<Args>(args)...);
    }
    iterator erase(const_iterator at) { return write().erase(at); }
    iterator erase(const_iterator first, const_iterator last) { return write().erase(first, last); }

    void swap(VtArray& other) noexcept { std::swap(data_, other.data_); }
    friend void swap(VtArray& a, VtArray& b) noexcept { a.swap(b); }

    friend bool operator==(const VtArray& a, const VtArray& b) {
        return a.data_ == b.data_ || a.read() == b.read();
    }
    friend bool operator==(const VtArray& a, const Buffer& b) { return a.read() == b; }

private:
    const Buffer& read() const noexcept {
        static const Buffer empty;
        return data_ ? data_->value : empty;
    }
    Buffer& write() {
        if (!data_) data_ = Rep::make();
        else if (!data_->unique()) reset(Rep::make(data_->value));
        return data_->value;
    }
    // Takes over `rep`'s reference and drops the old buffer's.
    void reset(Rep* rep) noexcept {
        Rep::release(std::exchange(data_, rep));
    }

    Rep* data_ = nullptr;
};

template <class T>
struct VtIsArray : std::false_type {};
template <class T>
struct VtIsArray<VtArray<T>> : std::true_type {};

}  // namespace tovel::usd
