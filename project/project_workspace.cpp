/*
 * Defines the rules for workspace ids and display names, and reads and writes the workspace index
 * of a project. The main workspace is never stored: main_workspace builds it from the project's
 * scene, the writer skips it and the reader ignores an entry that claims its id. Nothing here
 * takes a lock, so a caller that reads, changes and writes the index has to guard the whole
 * sequence itself.
 */
#include "project/project_workspace.hpp"

#include "project/project.hpp"
#include "project/project_json.hpp"
#include "project/workspace_documents.hpp"

#include <map>
#include <stdexcept>

namespace tovel {
namespace fs = std::filesystem;

namespace {

// Tests ASCII ranges directly, so the result does not depend on the locale and bytes of non-ASCII
// characters are refused.
bool ascii_alnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

void trim_dashes(std::string& text) {
    while (!text.empty() && text.back() == '-') text.pop_back();
}

// An id split at its last dash. The sequence stays text, so "2" and "02" count as different.
struct SequencePart {
    std::string stem;
    std::string sequence;
};

// "fix-sky-3" gives "fix-sky" and "3". An id without a purely numeric ending, such as "fix-sky",
// is its own stem with sequence "1", so it lines up with a "fix-sky-2" made from it.
SequencePart split_sequence(const std::string& id) {
    const auto dash = id.rfind('-');
    if (dash != std::string::npos && dash + 1 < id.size()) {
        bool digits = true;
        for (std::size_t i = dash + 1; i < id.size(); ++i) digits = digits && id[i] >= '0' && id[i] <= '9';
        if (digits) return {id.substr(0, dash), id.substr(dash + 1)};
    }
    return {id, "1"};
}

}  // namespace

// Lowercases ASCII letters, keeps digits and turns each run of other characters into one dash,
// with none at either end: " Fix: Sky!! " becomes "fix-sky". Text with nothing usable gives
// "workspace". The result can be "main", so callers that must avoid that id have to check for it.
std::string normalize_workspace_id(std::string text) {
    std::string out;
    bool separated = false;
    for (const char raw : text) {
        auto c = static_cast<unsigned char>(raw);
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
        if (ascii_alnum(c)) {
            out += static_cast<char>(c);
            separated = false;
        } else if (!out.empty() && !separated) {
            out += '-';
            separated = true;
        } else {
            separated = true;
        }
    }
    trim_dashes(out);
    if (out.empty()) return "workspace";
    if (out.size() > 63) {
        out.resize(63);
        // Cutting at 63 characters can leave a dash at the end, so the trim is repeated.
        trim_dashes(out);
    }
    return out;
}

// Wider than what normalize_workspace_id produces: uppercase letters, underscores and a trailing
// dash are accepted too. Dots and slashes are not, so an id is always a single path element.
bool is_valid_workspace_id(const std::string& id) {
    if (id.empty() || id.size() > 63 || !ascii_alnum(static_cast<unsigned char>(id.front()))) return false;
    for (const char c : id) {
        if (!ascii_alnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
    }
    return true;
}

// An empty id passes, since it stands for main in places; callers that need a real id must test
// for empty themselves.
void require_valid_workspace_id(const std::string& id) {
    if (id.empty() || id == "main" || is_valid_workspace_id(id)) return;
    throw std::runtime_error("invalid workspace id: " + id);
}

// Returns one name per workspace, in input order. Names that normalize to the same id, such as
// "Fix Sky" and "fix-sky", form a group, and only groups of two or more get a suffix.
std::vector<std::string> project_workspace_display_names(const std::vector<ProjectWorkspace>& workspaces) {
    std::vector<std::string> base(workspaces.size());
    std::map<std::string, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < workspaces.size(); ++i) {
        const auto& w = workspaces[i];
        base[i] = !w.name.empty() ? w.name : (w.id == "main" ? "Main" : w.id);
        groups[normalize_workspace_id(base[i])].push_back(i);
    }
    std::vector<std::string> names = base;
    for (const auto& [key, members] : groups) {
        if (members.size() < 2) continue;
        std::vector<SequencePart> parts;
        for (const auto i : members) parts.push_back(split_sequence(workspaces[i].id));
        bool same_stem = !parts.front().stem.empty();
        std::map<std::string, int> sequences;
        for (const auto& part : parts) {
            same_stem = same_stem && part.stem == parts.front().stem;
            ++sequences[part.sequence];
        }
        // Numbers are used only if the ids share a stem and no sequence repeats. Two workspaces
        // named "Sky" with ids "sky" and "sky-2" show as "Sky 1" and "Sky 2"; with ids "sky" and
        // "sky-1" both sequences are "1", so they show as "Sky (sky)" and "Sky (sky-1)".
        const bool numbered = same_stem && sequences.size() == parts.size();
        for (std::size_t m = 0; m < members.size(); ++m) {
            const auto i = members[m];
            names[i] = numbered ? base[i] + " " + parts[m].sequence : base[i] + " (" + workspaces[i].id + ")";
        }
    }
    return names;
}

fs::path project_workspaces_index_path(const fs::path& project) {
    return absolute_normalized(project) / "Workspaces" / "workspaces.json";
}
fs::path project_reviews_index_path(const fs::path& project) {
    return absolute_normalized(project) / "Workspaces" / "reviews.json";
}
fs::path project_comments_index_path(const fs::path& project) {
    return absolute_normalized(project) / "Workspaces" / "comments.json";
}

ProjectWorkspace main_workspace(const fs::path& project) {
    const auto root = absolute_normalized(project);
    const auto scene = resolve_project_scene_path(root);
    std::error_code ec;
    auto relative = fs::relative(scene, root, ec);
    ProjectWorkspace main;
    main.id = "main";
    main.name = "Main";
    // Falls back to the full scene path when no relative one can be formed.
    main.base_scene = (ec || relative.empty()) ? scene.string() : relative.lexically_normal().string();
    main.created_at = "0";
    main.updated_at = "0";
    return main;
}

std::string workspaces_document_text(const std::vector<ProjectWorkspace>& workspaces) {
    std::string text = "{\n  \"version\": 1,\n  \"default\": \"main\",\n  \"workspaces\": [\n";
    // A flag rather than the index decides on the comma, because a skipped main entry must not
    // leave one behind.
    bool first = true;
    for (const auto& w : workspaces) {
        if (w.id == "main") continue;
        if (!first) text += ",\n";
        first = false;
        text += "    {\"id\":\"" + project_json_escape(w.id) + "\",\"name\":\"" + project_json_escape(w.name) +
                "\",\"parentId\":\"" + project_json_escape(w.parent_id.empty() ? "main" : w.parent_id) +
                "\",\"baseScene\":\"" + project_json_escape(w.base_scene) + "\",\"headKey\":\"" +
                project_json_escape(w.head_key) + "\",\"archived\":" + (w.archived ? "true" : "false") +
                ",\"createdAt\":\"" + project_json_escape(w.created_at) + "\",\"updatedAt\":\"" +
                project_json_escape(w.updated_at) + "\",\"author\":\"" + project_json_escape(w.author) + "\"}";
    }
    text += "\n  ]\n}\n";
    return text;
}

void write_workspaces_without_main(const fs::path& project, const std::vector<ProjectWorkspace>& workspaces) {
    write_workspace_text_file_atomically(project_workspaces_index_path(project), workspaces_document_text(workspaces));
}

// Finds the objects by matching braces and returns them in file order. Without a "workspaces"
// array the list is empty.
std::vector<ProjectWorkspace> read_workspaces_without_main(const fs::path& project) {
    std::vector<ProjectWorkspace> result;
    const auto text = read_workspace_text_file(project_workspaces_index_path(project));
    const auto key = text.find("\"workspaces\"");
    if (key == std::string::npos) return result;
    const auto open = text.find('[', key);
    // Takes the last bracket of the whole text, so the workspaces array has to stay the last array
    // in the document, as the writer leaves it.
    const auto close = text.rfind(']');
    if (open == std::string::npos || close == std::string::npos || close <= open) return result;
    const std::string_view array(text.data() + open + 1, close - open - 1);
    std::size_t at = 0;
    while (true) {
        const auto start = array.find('{', at);
        if (start == std::string_view::npos) break;
        int depth = 0;
        // Braces inside strings must not count, or a name such as "a}b" would end its object
        // early. The escape flag keeps an escaped quote from ending the string.
        bool in_string = false;
        bool escaped = false;
        std::size_t end = std::string_view::npos;
        for (std::size_t i = start; i < array.size(); ++i) {
            const char c = array[i];
            if (in_string) {
                if (escaped) {
                    escaped = false;
                } else if (c == '\\') {
                    escaped = true;
                } else if (c == '"') {
                    in_string = false;
                }
            } else if (c == '"') {
                in_string = true;
            } else if (c == '{') {
                ++depth;
            } else if (c == '}' && --depth == 0) {
                end = i;
                break;
            }
        }
        // An object that never closes ends the reading; the entries before it are kept.
        if (end == std::string_view::npos) break;
        const auto object = array.substr(start, end - start + 1);
        at = end + 1;
        ProjectWorkspace w;
        w.id = json_string(object, "id").value_or("");
        w.name = json_string(object, "name").value_or(w.id);
        w.parent_id = json_string(object, "parentId").value_or("main");
        w.base_scene = json_string(object, "baseScene").value_or("Scenes/Main.usda");
        w.head_key = json_string(object, "headKey").value_or("");
        w.archived = json_bool(object, "archived", false);
        w.created_at = json_string(object, "createdAt").value_or("");
        w.updated_at = json_string(object, "updatedAt").value_or("");
        w.author = json_string(object, "author").value_or("");
        // Entries with an invalid id are skipped, and the next write drops them from the index.
        if (is_valid_workspace_id(w.id) && w.id != "main") result.push_back(std::move(w));
    }
    return result;
}

}  // namespace tovel
