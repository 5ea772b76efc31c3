#pragma once

// Who this editor edits as: the user name, id and colour kept in the user
// defaults, and the list of known collaborators' profiles.

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "apps/usd_editor/model/settings/user_defaults.hpp"
#include "apps/usd_editor/records/profile_records.hpp"

namespace tovel::editor {

// The name shown when neither the stored name nor the account's full name
// gives a non-blank text.
inline constexpr std::string_view kPlaceholderUserName = "Vorn User";

// A valid "#rrggbb" (after trimming) in lower case; anything else one of the
// ten palette colours, chosen with `random`.
std::string normalizedUserColor(const std::optional<std::string>& color, std::mt19937_64& random);

// Lower-cased; letters and digits (in the Unicode sense, so "é" stays), "_"
// and every "-" kept; a run of anything else becomes one "-" (none right
// after a dash); at most 40 characters; "-" trimmed at both ends; `fallback`
// when nothing is left.
std::string sanitizedUserId(std::string_view id, std::string_view fallback);

// prefix + "-" + 16 random lower-case hex digits, sanitised.
std::string makeInternalUserId(std::string_view prefix, std::mt19937_64& random);

// The first gecos field of the logged-in account; empty when unknown.
std::string operatingSystemFullUserName();
// The full name in a gecos text: its first comma-separated field, as UTF-8
// (the account database may hold another encoding; such bytes become U+FFFD,
// since every writer of the name needs valid UTF-8).
std::string fullUserNameFromGecos(std::string_view gecos);

// A profile as the editor keeps it: id sanitised (`keep` false when that
// leaves nothing), display name resolved and trimmed (the id when empty), no
// name, colour normalised.
UserProfileSummary normalizedUserProfile(const UserProfileSummary& profile, std::mt19937_64& random, bool& keep);

// The known profiles with `incoming` merged in by id, later ones replacing
// earlier ones, and the user's `own` profile over any of the same id; each
// normalised, in the profile order. A profile whose colour is unusable keeps
// the colour already known for its id, so merging the same profiles again
// gives the same list.
std::vector<UserProfileSummary> mergedUserProfiles(const std::vector<UserProfileSummary>& current,
                                                   const std::vector<UserProfileSummary>& incoming,
                                                   const UserProfileSummary& own, std::mt19937_64& random);

// Who edits: the name shown to others, the author id of edits, the presence
// colour ("#rrggbb", lower case).
struct UserIdentity {
    std::string name;
    std::string id;
    std::string color;
    bool operator==(const UserIdentity&) const = default;
};

// The identity the model starts with: the stored name, else the account's
// full name, the placeholder when that is blank; the stored id, else a new
// internal one (not stored here), sanitised with `fallbackId` (the command
// line's client id); the stored colour normalised.
UserIdentity startupUserIdentity(const UserDefaults& defaults, std::string_view fallbackId, std::mt19937_64& random);
// The stored profiles with the user's own in place of any of its id, in the
// profile order; stored back as they are returned.
std::vector<UserProfileSummary> startupUserProfiles(UserDefaults& defaults, const UserIdentity& own,
                                                    std::mt19937_64& random);
// The three identity keys, written as given.
void persistUserIdentity(UserDefaults& defaults, const UserIdentity& identity);

// Profiles as stored: ids sanitised (entries without one dropped), display
// name resolved, no name, colour normalised. Undecodable data gives none.
std::vector<UserProfileSummary> storedUserProfiles(const UserDefaults& defaults, std::mt19937_64& random);
void persistUserProfiles(UserDefaults& defaults, const std::vector<UserProfileSummary>& profiles,
                         std::mt19937_64& random);

}  // namespace tovel::editor
