/*
 * Reads and writes what history is made of: configuration, database rows, and the tree and
 * revision objects. Opening a repository settles its folders first and its database last. The row
 * helpers take a database rather than a repository, so the same code serves the local and the
 * remote side. A tree is stored as a text listing whose hash is its key, and a revision record
 * names that key together with its parents. Writing a revision stores objects but no row, so the
 * caller has to insert the row afterwards.
 */
#include "libs/skerry/skerry_repository.hpp"

#include "libs/skerry/skerry_objects.hpp"

#include "libs/base/file_bytes.hpp"

#include <charconv>
#include <cstdlib>
#include <deque>
#include <set>

namespace fs = std::filesystem;

namespace skerry {
namespace {

// The newline is not in the set because read_config has already cut the text into lines; the "\r"
// removes what is left of a Windows line ending. Blank input gives an empty view, and other
// results point into the argument's characters.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Text without a quote at both ends comes back trimmed but otherwise unchanged, so bare values are
// accepted. The size test keeps a single quote from counting as both ends.
std::string unquote(std::string_view value) {
    value = trim(value);
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
    std::string out;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        // The bound keeps the closing quote from being taken as an escaped character: in "C:\" the
        // backslash stands right before it and is kept as it is, while "a\\b" gives one backslash
        // between the letters.
        if (value[i] == '\\' && i + 2 < value.size()) {
            ++i;
            out += value[i] == 'n' ? '\n' : value[i];
            continue;
        }
        out += value[i];
    }
    return out;
}

// Reads leading decimal digits and stops at the first other character, so "12x" gives 12. Text
// without a leading digit, or a number too large for 64 bits, gives 0.
std::uint64_t parse_number(std::string_view text) {
    std::uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Columns are read by position, so this order and the column list in find_revision have to change
// together.
RevisionRow row_of(Statement& statement) {
    RevisionRow row;
    row.key = statement.text(0);
    row.number = static_cast<std::uint64_t>(statement.integer(1));
    row.parent = statement.text(2);
    row.second_parent = statement.text(3);
    row.tree = statement.text(4);
    row.author = statement.text(5);
    row.created_at = statement.integer(6);
    row.message = statement.text(7);
    return row;
}

// Serves both find_branch and all_branches, so their two column lists must stay in the same order
// as the indexes here.
BranchRow branch_of(Statement& statement) {
    BranchRow row;
    row.name = statement.text(0);
    row.head = statement.text(1);
    row.description = statement.text(2);
    row.author = statement.text(3);
    row.created_at = statement.integer(4);
    row.archived = statement.integer(5) != 0;
    return row;
}

}  // namespace

// Escapes what unquote undoes: a"b is written as "a\"b" and reads back as a"b. A line break
// becomes \n, which keeps the value on one line, as the line-based read_config needs.
std::string quoted_toml(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// Picks a few known keys line by line and passes over the rest, so it is not a full TOML parser. A
// file that cannot be read gives the defaults, and when a key is repeated the last one wins.
RepositoryConfig read_config(const fs::path& skerry_folder) {
    RepositoryConfig config;
    const auto bytes = tovel::read_file_bytes(skerry_folder / "config.toml");
    if (!bytes) return config;
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    std::string section;
    bool use_shared = false;
    std::string shared_path;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.starts_with("[")) {
            section = std::string(line);
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const auto key = trim(line.substr(0, equals));
        const auto value = line.substr(equals + 1);
        // The key counts only before the first section header; a remote_url inside a section is
        // ignored.
        if (section.empty() && key == "remote_url") config.remote_url = unquote(value);
        if (section == "[shared_store_to_use]" && key == "use_shared_store") use_shared = trim(value) == "true";
        if (section == "[shared_store_to_use]" && key == "path") shared_path = unquote(value);
    }
    // Applied after the loop so that the path and the switch may stand in either order. A path
    // whose switch is not exactly "true" has no effect.
    if (use_shared) config.shared_store = shared_path;
    return config;
}

std::optional<Failure> folder_of_url(std::string_view url, fs::path& folder) {
    if (!url.starts_with(kFileScheme) || url.size() == kFileScheme.size()) {
        return Failure{SKERRY_ERROR_NOT_SUPPORTED, "remote URL is not supported (only file:// folders): " + std::string(url)};
    }
    fs::path path(std::string(url.substr(kFileScheme.size())));
    if (!path.is_absolute()) {
        return Failure{SKERRY_ERROR_INVALID_ARGUMENT, "a file:// remote must name an absolute folder: " + std::string(url)};
    }
    folder = path.lexically_normal();
    return std::nullopt;
}

std::optional<Failure> open_repository(const fs::path& root, std::uint64_t timeout_seconds, Repository& repository) {
    repository.root = root.lexically_normal();
    repository.skerry = repository.root / ".skerry";
    std::error_code ec;
    // Tested before the database is opened so that an absent repository is reported as NOT_FOUND
    // and not as a database error; open_remote relies on that status to word its own message.
    if (!fs::is_regular_file(repository.skerry / "storage.db", ec)) {
        return Failure{SKERRY_ERROR_NOT_FOUND, "Not found: no repository at " + repository.root.string()};
    }
    const auto config = read_config(repository.skerry);
    repository.remote_url = config.remote_url;
    // With a shared store only the objects live elsewhere; the database stays in the checkout's
    // own folder.
    repository.objects = config.shared_store.empty() ? repository.skerry / "objects"
                                                     : fs::path(config.shared_store) / "objects";
    std::string error;
    repository.db = Database::open(repository.skerry, timeout_seconds, error);
    if (!repository.db) return Failure{SKERRY_ERROR_DATABASE, error};
    return std::nullopt;
}

// The map iterates in path order, so equal trees give equal bytes and therefore the same key
// however they were built. The path comes last on its line because it may hold spaces. Changing
// this format changes the keys of trees and must be matched in load_tree.
std::string serialize_tree(const Tree& tree) {
    std::string out = "skerry tree 1\n";
    for (const auto& [path, entry] : tree) {
        out += entry.hash;
        out += ' ';
        out += std::to_string(entry.size);
        out += ' ';
        out += path;
        out += '\n';
    }
    return out;
}

// The empty tree is the header line alone, so its key is fixed by the format and can be recognised
// without reading an object.
std::string empty_tree_key() {
    const auto text = serialize_tree({});
    return to_hex(sha256_of(text.data(), text.size()).bytes, 32);
}

// Clears the output first, so nothing from an earlier call remains. When a later line turns out
// damaged, the entries read before it are still in the map, so the result is usable only on
// success.
std::optional<Failure> load_tree(const Repository& repository, const std::string& key, Tree& tree) {
    tree.clear();
    // An empty tree needs no stored object, which is why fetch_from and push_to may skip copying
    // it when the source does not have it.
    if (key.empty() || key == empty_tree_key()) return std::nullopt;
    std::string text;
    if (auto failure = read_small_object(repository.objects, key, text)) return failure;
    std::string_view rest(text);
    const auto header_end = rest.find('\n');
    if (header_end == std::string_view::npos || rest.substr(0, header_end) != "skerry tree 1") {
        return Failure{SKERRY_ERROR_CORRUPT, "object is damaged: " + key};
    }
    rest.remove_prefix(header_end + 1);
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        if (end == std::string_view::npos) return Failure{SKERRY_ERROR_CORRUPT, "object is damaged: " + key};
        const auto line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        const auto first = line.find(' ');
        const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        // The hash must fill exactly 64 characters. For a line with size 12 and path "a b.txt" the
        // spaces found are at 64 and 67: the size is the two characters from 65, and the path is
        // everything from 68, including its own space.
        if (second == std::string_view::npos || first != 64) {
            return Failure{SKERRY_ERROR_CORRUPT, "object is damaged: " + key};
        }
        tree[std::string(line.substr(second + 1))] =
            TreeEntry{std::string(line.substr(0, 64)), parse_number(line.substr(first + 1, second - first - 1))};
    }
    return std::nullopt;
}

std::optional<RevisionRow> find_revision(Database& db, std::string_view key) {
    Statement statement(db,
                        "SELECT key, number, parent, second_parent, tree, author, created_at, message FROM revisions "
                        "WHERE key = ?1");
    statement.bind(1, key);
    if (statement.step() != SQLITE_ROW) return std::nullopt;
    return row_of(statement);
}

std::optional<BranchRow> find_branch(Database& db, std::string_view name) {
    Statement statement(db,
                        "SELECT name, head, description, author, created_at, archived FROM branches WHERE name = ?1");
    statement.bind(1, name);
    if (statement.step() != SQLITE_ROW) return std::nullopt;
    return branch_of(statement);
}

std::vector<BranchRow> all_branches(Database& db) {
    std::vector<BranchRow> rows;
    Statement statement(db, "SELECT name, head, description, author, created_at, archived FROM branches ORDER BY name");
    while (statement.step() == SQLITE_ROW) rows.push_back(branch_of(statement));
    return rows;
}

// The fallback stands in for a missing row only; a value stored as empty text is not replaced by
// it.
std::string state_value(Database& db, std::string_view key, std::string_view fallback) {
    Statement statement(db, "SELECT value FROM state WHERE key = ?1");
    statement.bind(1, key);
    if (statement.step() != SQLITE_ROW) return std::string(fallback);
    return statement.text(0);
}

bool set_state(Database& db, std::string_view key, std::string_view value, std::string& error) {
    Statement statement(db, "INSERT INTO state(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = ?2");
    statement.bind(1, key).bind(2, value);
    if (statement.run()) return true;
    error = statement.error();
    return false;
}

// A key that is already recorded is left as it is and still counts as success, so inserting the
// same revision again does no harm. A key names the content of its record, so there is nothing to
// update.
bool insert_revision(Database& db, const RevisionRow& row, std::string& error) {
    Statement statement(db,
                        "INSERT OR IGNORE INTO revisions(key, number, parent, second_parent, tree, author, created_at, "
                        "message) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    statement.bind(1, row.key).bind(2, static_cast<std::int64_t>(row.number));
    // An absent parent is stored as NULL rather than as an empty key.
    if (row.parent.empty()) {
        statement.bind_null(3);
    } else {
        statement.bind(3, row.parent);
    }
    if (row.second_parent.empty()) {
        statement.bind_null(4);
    } else {
        statement.bind(4, row.second_parent);
    }
    statement.bind(5, row.tree).bind(6, row.author).bind(7, row.created_at).bind(8, row.message);
    if (statement.run()) return true;
    error = statement.error();
    return false;
}

// An existing branch has its columns other than the name overwritten, including the head. Nothing
// here checks that the new head follows the old one; fetch_from and push_to do that before they
// call.
bool upsert_branch(Database& db, const BranchRow& row, std::string& error) {
    Statement statement(db,
                        "INSERT INTO branches(name, head, description, author, created_at, archived) "
                        "VALUES(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(name) DO UPDATE SET head = ?2, description = ?3, "
                        "author = ?4, created_at = ?5, archived = ?6");
    statement.bind(1, row.name);
    if (row.head.empty()) {
        statement.bind_null(2);
    } else {
        statement.bind(2, row.head);
    }
    statement.bind(3, row.description).bind(4, row.author).bind(5, row.created_at).bind(6, std::int64_t{row.archived});
    if (statement.run()) return true;
    error = statement.error();
    return false;
}

// Stores the tree before the record that names it, so a failure in between leaves at most an
// unreferenced tree. The parents are looked up in `numbers`, which must already hold their rows.
std::optional<Failure> write_revision(const Repository& repository, const Tree& tree, const std::string& parent,
                                      const std::string& second_parent, std::string_view message, Database& numbers,
                                      RevisionRow& row) {
    const auto tree_text = serialize_tree(tree);
    if (auto failure = install_bytes(repository.objects,
                                     {reinterpret_cast<const std::byte*>(tree_text.data()), tree_text.size()}, row.tree)) {
        return failure;
    }
    row.parent = parent;
    row.second_parent = second_parent;
    // A root revision gets 1, others one more than their highest parent: parents 4 and 7 give 8.
    // is_ancestor depends on a child's number being above those of its parents.
    row.number = 1;
    for (const auto* key : {&parent, &second_parent}) {
        if (key->empty()) continue;
        const auto found = find_revision(numbers, *key);
        if (!found) return Failure{SKERRY_ERROR_NOT_FOUND, "Not found: revision " + *key};
        row.number = std::max(row.number, found->number + 1);
    }
    const char* user = std::getenv("USER");
    row.author = user != nullptr ? user : "";
    row.created_at = now_milliseconds();
    row.message = std::string(message);
    std::string record = "skerry revision 1\ntree " + row.tree + "\n";
    if (!parent.empty()) record += "parent " + parent + "\n";
    if (!second_parent.empty()) record += "parent " + second_parent + "\n";
    // A line break in the name would start a new header line in the record, so it becomes a space
    // there. The row keeps the name unchanged.
    std::string author_line = row.author;
    for (char& c : author_line) {
        if (c == '\n') c = ' ';
    }
    // The blank line ends the header, so the message may hold line breaks without being taken for
    // header fields. The time is the one in the row, which keeps row and record in agreement.
    record += "author " + author_line + "\ntime " + std::to_string(row.created_at) + "\n\n" + row.message;
    return install_bytes(repository.objects, {reinterpret_cast<const std::byte*>(record.data()), record.size()},
                         row.key);
}

bool is_ancestor(Database& db, const std::string& ancestor, const std::string& descendant) {
    // An empty key stands for a branch without revisions, which precedes everything; this lets
    // such a branch move to any head. The reverse, an empty descendant, has no ancestors but the
    // empty one.
    if (ancestor.empty()) return true;
    if (descendant.empty()) return false;
    const auto target = find_revision(db, ancestor);
    if (!target) return false;
    std::deque<std::string> queue{descendant};
    std::set<std::string> seen;
    while (!queue.empty()) {
        const auto key = queue.front();
        queue.pop_front();
        // Compared before the number test below, which would otherwise drop the ancestor itself
        // because its number equals the target's.
        if (key == ancestor) return true;
        // Merges can reach the same revision along several paths; expanding it once keeps the walk
        // from repeating shared history.
        if (!seen.insert(key).second) continue;
        const auto row = find_revision(db, key);
        // Numbers only grow along parents, so nothing below the ancestor's
        // number can lead to it.
        if (!row || row->number <= target->number) continue;
        if (!row->parent.empty()) queue.push_back(row->parent);
        if (!row->second_parent.empty()) queue.push_back(row->second_parent);
    }
    return false;
}

}  // namespace skerry
