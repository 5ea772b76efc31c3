// A repository of the store as the history calls see it: its folders, its
// configuration, its database, and the trees and revisions kept in it.
//
//   <root>/.skerry/config.toml   format, name, description, remote_url and,
//                                for a checkout on a shared store, the section
//                                [shared_store_to_use] with its path
//   <root>/.skerry/storage.db    branches, revisions, metadata, staging, the
//                                record of the laid-out working files
//   <objects>/<h1h2>/<hex>       file bytes, trees and revision records
//
// A remote is a repository folder named by a "file://" URL; it has no working
// files. Keys are SHA-256: a file's key names its bytes, a tree's key its
// listing, a revision's key its canonical record (tree, parents, author, time,
// message), so every key can be checked against what it names.
#pragma once

#include "libs/skerry/skerry_common.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace skerry {

struct TreeEntry {
    std::string hash;
    std::uint64_t size = 0;
    friend bool operator==(const TreeEntry&, const TreeEntry&) = default;
};
using Tree = std::map<std::string, TreeEntry>;  // relative path -> file

struct RevisionRow {
    std::string key;
    std::uint64_t number = 0;
    std::string parent;         // empty for a root revision
    std::string second_parent;  // empty unless a merge
    std::string tree;
    std::string author;
    std::int64_t created_at = 0;
    std::string message;
};

struct BranchRow {
    std::string name;
    std::string head;  // empty before the first revision
    std::string description;
    std::string author;
    std::int64_t created_at = 0;
    bool archived = false;
};

struct Repository {
    std::filesystem::path root;
    std::filesystem::path skerry;
    std::filesystem::path objects;
    std::string remote_url;
    std::unique_ptr<Database> db;
};

struct RepositoryConfig {
    std::string remote_url;
    std::string shared_store;  // empty unless the checkout uses one
};

RepositoryConfig read_config(const std::filesystem::path& skerry_folder);
std::string quoted_toml(std::string_view text);

// Opens the repository whose folder holds ".skerry/storage.db".
std::optional<Failure> open_repository(const std::filesystem::path& root, std::uint64_t timeout_seconds,
                                       Repository& repository);
// The folder a "file://" URL names.
std::optional<Failure> folder_of_url(std::string_view url, std::filesystem::path& folder);

std::string serialize_tree(const Tree& tree);
std::optional<Failure> load_tree(const Repository& repository, const std::string& key, Tree& tree);
std::string empty_tree_key();

std::optional<RevisionRow> find_revision(Database& db, std::string_view key);
std::optional<BranchRow> find_branch(Database& db, std::string_view name);
std::vector<BranchRow> all_branches(Database& db);
std::string state_value(Database& db, std::string_view key, std::string_view fallback = {});
bool set_state(Database& db, std::string_view key, std::string_view value, std::string& error);
bool insert_revision(Database& db, const RevisionRow& row, std::string& error);
bool upsert_branch(Database& db, const BranchRow& row, std::string& error);

// Writes the tree (when new) and the revision record into the objects and
// fills the row; the caller makes them durable and records the row.
std::optional<Failure> write_revision(const Repository& repository, const Tree& tree, const std::string& parent,
                                      const std::string& second_parent, std::string_view message, Database& numbers,
                                      RevisionRow& row);

// Whether `ancestor` is `descendant` or reachable from it through parents.
bool is_ancestor(Database& db, const std::string& ancestor, const std::string& descendant);

}  // namespace skerry
