#pragma once

// TfToken: an interned string. Tokens compare and hash by pointer, so the
// names that appear over and over in a scene (field names, type names, prim
// names) cost one comparison.
//
// An interned text lives as long as some token holds it: the last token
// dropped removes it from the table, so reading and dropping a scene full of
// distinct names gives the memory back. The table is split into shards,
// each with its own lock, so threads interning different names rarely wait.

#include <atomic>
#include <compare>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tovel::usd {

class TfToken {
public:
    TfToken() = default;
    explicit TfToken(std::string_view text);
    TfToken(const char* text) : TfToken(std::string_view(text)) {}
    TfToken(const std::string& text) : TfToken(std::string_view(text)) {}
    TfToken(const TfToken& other) noexcept : rep_(other.rep_) { retain(); }
    TfToken(TfToken&& other) noexcept : rep_(other.rep_) { other.rep_ = nullptr; }
    TfToken& operator=(const TfToken& other) noexcept {
        if (rep_ != other.rep_) {
            other.retain();
            release();
            rep_ = other.rep_;
        }
        return *this;
    }
    TfToken& operator=(TfToken&& other) noexcept {
        if (this != &other) {
            release();
            rep_ = other.rep_;
            other.rep_ = nullptr;
        }
        return *this;
    }
    ~TfToken() { release(); }

    const std::string& GetString() const;
    const char* GetText() const { return GetString().c_str(); }
    bool IsEmpty() const { return rep_ == nullptr; }
    std::size_t Hash() const { return std::hash<const void*>()(rep_); }

    bool operator==(const TfToken& other) const { return rep_ == other.rep_; }
    bool operator==(std::string_view other) const { return GetString() == other; }
    bool operator==(const char* other) const { return GetString() == other; }
    // Lexicographic, so sorted containers of tokens read in name order.
    std::strong_ordering operator<=>(const TfToken& other) const;

    // How many distinct texts are interned now (for tests and diagnostics).
    static std::size_t InternedCount();

    // Kept in its shard's slab pool (48 bytes, no allocator header); a text
    // longer than the string's inline room adds its own block.
    struct Rep {
        std::atomic<std::uint32_t> refs{1};
        std::uint32_t key_hash = 0;  // of the text, cut to 32 bits (shard and table use no more)
        Rep* next_in_table = nullptr;
        std::string text;
    };

private:
    void retain() const noexcept {
        if (rep_) rep_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    void release() noexcept;

    Rep* rep_ = nullptr;
};

using TfTokenVector = std::vector<TfToken>;

struct TfTokenHash {
    std::size_t operator()(const TfToken& token) const { return token.Hash(); }
};

}  // namespace tovel::usd

template <>
struct std::hash<tovel::usd::TfToken> {
    std::size_t operator()(const tovel::usd::TfToken& token) const { return token.Hash(); }
};
