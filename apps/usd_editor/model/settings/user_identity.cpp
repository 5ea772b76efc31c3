/*
 * Brings user ids, names, colours and profiles into the form the editor keeps, and moves them to
 * and from the user defaults. Loading, saving and merging all pass profiles through
 * normalizedUserProfile, where the sanitised id decides whether an entry survives. The caller's
 * random generator is handed down the calls because an unusable colour is replaced by a draw from
 * the palette. At startup the identity comes first, since startupUserProfiles needs it to replace
 * the stored entry with the same id.
 */
#include "apps/usd_editor/model/settings/user_identity.hpp"

#include <pwd.h>
#include <unistd.h>

#include <QList>
#include <QString>

#include <array>
#include <cctype>
#include <map>
#include <optional>

#include "apps/usd_editor/model/settings/editor_settings.hpp"
#include "apps/usd_editor/records/json_fields.hpp"
#include "apps/usd_editor/records/path_text.hpp"
#include "apps/usd_editor/records/text_trim.hpp"
#include "libs/base/json_escape.hpp"

namespace tovel::editor {
namespace {

constexpr std::array<std::string_view, 10> kPalette = {"#2f80ed", "#27ae60", "#eb5757", "#f2994a", "#9b51e0",
                                                       "#00a6a6", "#d946ef", "#4f8f36", "#ff5c8a", "#3d8bfd"};

bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// "#" and six hex digits once trimmed, lower-cased; none for anything else.
std::optional<std::string> usableUserColor(const std::optional<std::string>& color) {
    if (!color) return std::nullopt;
    const std::string_view trimmed = trimmedWhitespace(*color);
    // The size test comes first, so an empty text is never indexed. " #2F80ED " passes and becomes
    // "#2f80ed"; "#fff" fails with four characters.
    bool valid = trimmed.size() == 7 && trimmed[0] == '#';
    for (std::size_t i = 1; valid && i < trimmed.size(); ++i) valid = isHexDigit(trimmed[i]);
    if (!valid) return std::nullopt;
    return path_text::asciiLowercased(trimmed);
}

}  // namespace

UserProfileSummary normalizedUserProfile(const UserProfileSummary& profile, std::mt19937_64& random, bool& keep) {
    UserProfileSummary out;
    out.id = sanitizedUserId(profile.id, "");
    // The remaining fields are filled in even when `keep` is false, so a dropped profile can still
    // advance `random`.
    keep = !out.id.empty();
    std::string resolved(trimmedWhitespace(profile.resolvedName()));
    out.displayName = resolved.empty() ? out.id : resolved;
    out.color = normalizedUserColor(profile.color, random);
    return out;
}

std::string normalizedUserColor(const std::optional<std::string>& color, std::mt19937_64& random) {
    if (auto usable = usableUserColor(color)) return std::move(*usable);
    // Both bounds of the distribution are inclusive, hence the minus one: indices 0 to 9.
    return std::string(kPalette[std::uniform_int_distribution<std::size_t>(0, kPalette.size() - 1)(random)]);
}

std::string sanitizedUserId(std::string_view id, std::string_view fallback) {
    // Ill-formed UTF-8 decodes to U+FFFD, which is no letter or digit and so is treated as a
    // separator below.
    const QString lowered = QString::fromUtf8(trimmedWhitespace(id)).toLower();
    std::u32string out;
    bool lastWasSeparator = false;
    // Going by UCS-4 keeps a letter outside the basic plane whole instead of splitting it into two
    // surrogates.
    for (const char32_t scalar : lowered.toUcs4()) {
        // The output never passes 40 characters (scalars, not bytes).
        if (out.size() >= 40) break;
        if (QChar::isLetterOrNumber(scalar) || scalar == U'_') {
            out += scalar;
            lastWasSeparator = false;
        } else if (scalar == U'-') {
            // A dash the user typed is kept as it is: "a--b" stays "a--b".
            out += scalar;
            // Other characters right after a typed dash add nothing, so "a- b" gives "a-b". The
            // reverse order keeps both dashes: "a -b" gives "a--b".
            lastWasSeparator = true;
        } else if (!lastWasSeparator) {
            out += U'-';
            lastWasSeparator = true;
        }
    }
    // Trimming follows the length limit, so leading dashes use up part of the 40 and the result
    // can be shorter. `fallback` is returned as given, without being sanitised.
    const auto first = out.find_first_not_of(U'-');
    if (first == std::u32string::npos) return std::string(fallback);
    const auto last = out.find_last_not_of(U'-');
    return QString::fromUcs4(out.data() + first, static_cast<qsizetype>(last - first + 1)).toStdString();
}

std::string makeInternalUserId(std::string_view prefix, std::mt19937_64& random) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id(prefix);
    id += '-';
    std::uint64_t bits = random();
    // Takes the top four bits, then shifts the next four up; 16 rounds use all 64 bits. "user"
    // gives 4 + 1 + 16 = 21 characters, but a prefix longer than 23 would lose digits to the limit
    // of 40.
    for (int i = 0; i < 16; ++i) {
        id += kHex[(bits >> 60) & 0xF];
        bits <<= 4;
    }
    return sanitizedUserId(id, "user");
}

std::string operatingSystemFullUserName() {
    passwd entry{};
    passwd* found = nullptr;
    std::array<char, 16384> buffer{};
    // A return of 0 with `found` null means that the account has no entry. The strings of `entry`
    // lie in `buffer`, so the name must be copied out before this function returns.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
    if (found->pw_gecos == nullptr) return {};
    return fullUserNameFromGecos(found->pw_gecos);
}

std::string fullUserNameFromGecos(std::string_view gecos) {
    // Without a comma, find gives npos and substr takes the whole text.
    const std::string_view field = gecos.substr(0, gecos.find(','));
    // Qt's decoder turns each ill-formed sequence into U+FFFD.
    return QString::fromUtf8(field.data(), static_cast<qsizetype>(field.size())).toStdString();
}

std::vector<UserProfileSummary> storedUserProfiles(const UserDefaults& defaults, std::mt19937_64& random) {
    const auto stored = defaults.data(settings_keys::kUserProfiles);
    std::vector<UserProfileSummary> profiles;
    if (!stored) return profiles;
    std::vector<UserProfileSummary> decoded;
    try {
        // Decoding is all or nothing: if it throws, the whole list is given up, not just one
        // entry.
        decoded = decode_record<std::vector<UserProfileSummary>>(*stored);
    } catch (...) {
        return profiles;
    }
    for (const auto& profile : decoded) {
        bool keep = false;
        auto normalized = normalizedUserProfile(profile, random, keep);
        if (keep) profiles.push_back(std::move(normalized));
    }
    return profiles;
}

void persistUserProfiles(UserDefaults& defaults, const std::vector<UserProfileSummary>& profiles,
                         std::mt19937_64& random) {
    std::string json = "[";
    bool first = true;
    for (const auto& profile : profiles) {
        bool keep = false;
        const auto normalized = normalizedUserProfile(profile, random, keep);
        if (!keep) continue;
        // The comma depends on entries written, not entries visited, so a dropped first profile
        // leaves no stray comma.
        if (!first) json += ',';
        first = false;
        json += encode_record(normalized);
    }
    json += ']';
    defaults.setData(settings_keys::kUserProfiles, json);
}

std::vector<UserProfileSummary> mergedUserProfiles(const std::vector<UserProfileSummary>& current,
                                                   const std::vector<UserProfileSummary>& incoming,
                                                   const UserProfileSummary& own, std::mt19937_64& random) {
    std::map<std::string, UserProfileSummary> byId;
    // Normalises one profile and lets it replace any entry with the same id, so the order of the
    // calls below sets the precedence.
    const auto put = [&](const UserProfileSummary& profile) {
        bool keep = false;
        UserProfileSummary normalized = normalizedUserProfile(profile, random, keep);
        if (!keep) return;
        // An unusable colour would draw a new palette colour on every merge:
        // the profile keeps the one it already has.
        if (!usableUserColor(profile.color)) {
            // The test looks at the colour as it came in, because the normalised one is already
            // valid. With "#27ae60" known for an id, an incoming "blue" leaves "#27ae60" in place.
            if (const auto known = byId.find(normalized.id); known != byId.end()) normalized.color = known->second.color;
        }
        byId.insert_or_assign(normalized.id, std::move(normalized));
    };
    for (const auto& profile : current) put(profile);
    for (const auto& profile : incoming) put(profile);
    put(own);
    std::vector<UserProfileSummary> merged;
    merged.reserve(byId.size());
    for (auto& [id, profile] : byId) merged.push_back(std::move(profile));
    // The map hands the profiles over in id order; this puts them in the profile order.
    sortProfiles(merged);
    return merged;
}

UserIdentity startupUserIdentity(const UserDefaults& defaults, std::string_view fallbackId, std::mt19937_64& random) {
    UserIdentity identity;
    identity.name = defaults.text(settings_keys::kUserName).value_or(operatingSystemFullUserName());
    // A stored name that is blank goes straight to the placeholder; the account's name is used
    // only when no name is stored.
    if (blank(identity.name)) identity.name = std::string(kPlaceholderUserName);
    const auto storedId = defaults.text(settings_keys::kUserId);
    // A generated id starts with "user-" and always survives sanitising, so `fallbackId` counts
    // only when a stored id is reduced to nothing.
    identity.id = sanitizedUserId(storedId ? *storedId : makeInternalUserId("user", random), fallbackId);
    identity.color = normalizedUserColor(defaults.text(settings_keys::kUserColor), random);
    return identity;
}

std::vector<UserProfileSummary> startupUserProfiles(UserDefaults& defaults, const UserIdentity& own,
                                                    std::mt19937_64& random) {
    std::vector<UserProfileSummary> profiles = storedUserProfiles(defaults, random);
    std::erase_if(profiles, [&](const UserProfileSummary& profile) { return profile.id == own.id; });
    // The user's own entry goes in as given, so `own` should already be normalised, as
    // startupUserIdentity returns it.
    profiles.push_back({own.id, own.name, std::nullopt, own.color});
    sortProfiles(profiles);
    // Writing the list back fixes any palette colours drawn while loading; otherwise those
    // profiles could change colour at the next start.
    persistUserProfiles(defaults, profiles, random);
    return profiles;
}

// These are three separate writes, each with its own lock and file replacement, so a reader in
// between can see the new name beside the old id.
void persistUserIdentity(UserDefaults& defaults, const UserIdentity& identity) {
    defaults.setText(settings_keys::kUserName, identity.name);
    defaults.setText(settings_keys::kUserId, identity.id);
    defaults.setText(settings_keys::kUserColor, identity.color);
}

}  // namespace tovel::editor
