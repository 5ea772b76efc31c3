#pragma once

// TfToken: an interned string. Tokens compare and hash by pointer, so the
// names that appear over and over in a scene (field names, type names, prim
// names) cost one comparison. Interned strings live for the whole process.

#include <compare>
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

    const std::string& GetString() const;
    const char* GetText() const { return GetString().c_str(); }
    bool IsEmpty() const { return text_ == nullptr; }
    std::size_t Hash() const { return std::hash<const void*>()(text_); }

    bool operator==(const TfToken& other) const { return text_ == other.text_; }
    bool operator==(std::string_view other) const { return GetString() == other; }
    bool operator==(const char* other) const { return GetString() == other; }
    // Lexicographic, so sorted containers of tokens read in name order.
    std::strong_ordering operator<=>(const TfToken& other) const;

private:
    const std::string* text_ = nullptr;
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
