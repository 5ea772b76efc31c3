/*
 * Copies the text and maps it byte by byte in place, then guards a leading digit, so "2 cats"
 * becomes "_2_cats".
 */
#include "libs/base/prim_name.hpp"

namespace tovel {

std::string sanitize_prim_name(std::string_view text) {
    std::string name(text);
    for (char& c : name) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!keep) c = '_';
    }
    if (!name.empty() && name.front() >= '0' && name.front() <= '9') name.insert(name.begin(), '_');
    return name;
}

}  // namespace tovel
