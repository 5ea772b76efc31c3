#include "libs/usd/tf/token.hpp"

#include <memory>
#include <mutex>
#include <unordered_set>

namespace tovel::usd {
namespace {

struct Interned {
    std::mutex mutex;
    // Node-based set: the strings never move, so their addresses are the tokens.
    std::unordered_set<std::string> strings;
};

Interned& interned() {
    static Interned* table = new Interned;  // never destroyed: tokens may outlive static destructors
    return *table;
}

const std::string& empty_string() {
    static const std::string empty;
    return empty;
}

}  // namespace

TfToken::TfToken(std::string_view text) {
    if (text.empty()) return;
    auto& table = interned();
    std::lock_guard lock(table.mutex);
    text_ = &*table.strings.emplace(text).first;
}

const std::string& TfToken::GetString() const { return text_ ? *text_ : empty_string(); }

std::strong_ordering TfToken::operator<=>(const TfToken& other) const {
    if (text_ == other.text_) return std::strong_ordering::equal;
    return GetString().compare(other.GetString()) <=> 0;
}

}  // namespace tovel::usd
