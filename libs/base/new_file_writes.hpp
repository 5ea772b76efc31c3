#pragma once

// New files in a project (imported copies, generated scenes and scripts)
// that never replace a file: the bytes go to a hidden temporary file in the
// destination folder, are synced, and are then renamed to the first free
// name with a rename that refuses an existing target. A file someone made
// at that name meanwhile is kept, and the next number is taken instead. The
// editor writes a local project's new files and the project server a hosted
// one's through these same functions, so both pick the same names.
//
// Names are stem + "." + extension, then stem + "2", "3", ... before the
// extension: Rock.fbx, Rock2.fbx, Rock3.fbx.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tovel {

// A file operation that failed; what() is the system's description
// ("Permission denied", "Not a regular file").
class NewFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The n-th candidate name (n from 1): stem.ext, stem2.ext, stem3.ext, ...
std::string numberedFileName(std::string_view stem, std::string_view extension, int n);

// The first candidate in the folder no entry holds now: what the user is
// told the file will be called. The writes below take the next free name if
// that one is taken by the time they install.
std::filesystem::path firstFreeFileName(const std::filesystem::path& folder, std::string_view stem,
                                        std::string_view extension);

// The stem and extension of a copy of `source`: the source's stem made a
// prim name ("Asset" when nothing is left), its extension lower-cased
// ("asset" when it has none).
std::string importedAssetStem(const std::filesystem::path& source);
std::string importedAssetExtension(const std::filesystem::path& source);

// The base name of an uploaded file, the same on the server that stores it
// and in the editor that predicts where it lands: an ASCII letter, digit or
// "_" kept, every other Unicode scalar of the UTF-8 stem one "_"; "Asset"
// when empty; "_" before a leading digit.
std::string uploadBaseName(std::string_view stem);

// The stem of a new script: the base name made a prim name
// ("PlayerMovement" when nothing is left).
std::string luaScriptStem(std::string_view base);

// Writes `bytes` as a new file (the folder is made first); returns the
// path it took. Throws NewFileError; nothing is left behind on failure
// except folders it made.
std::filesystem::path writeNewFile(const std::filesystem::path& folder, std::string_view stem,
                                   std::string_view extension, std::string_view bytes);

// Like writeNewFile for a text that names its own file (a script's module):
// `contents` gets the stem the file is written under (stem, stem2, ...).
std::filesystem::path writeNewNamedFile(const std::filesystem::path& folder, std::string_view stem,
                                        std::string_view extension,
                                        const std::function<std::string(const std::string& fileStem)>& contents);

// Writes `bytes` as a new file under exactly stem.extension in the folder
// (made first); false, with nothing written, when that name is taken. Throws
// NewFileError for any other failure, leaving no temporary file.
bool writeNewFileNamedExactly(const std::filesystem::path& folder, std::string_view stem,
                              std::string_view extension, std::string_view bytes);

// Copies the regular file `source` as a new file (the folder is made
// first); returns the path it took. A source that is not a regular file
// (a folder, a pipe, a device) is refused before anything is written.
std::filesystem::path copyNewFile(const std::filesystem::path& source, const std::filesystem::path& folder,
                                  std::string_view stem, std::string_view extension);

// Replaces the contents of the existing file `target` whole: the bytes go to
// the same kind of hidden temporary file in its folder, are synced and are
// renamed over it, so a reader sees the old file or the new one and a
// listing never shows the temporary file. The file keeps its permissions.
// Throws NewFileError; the
// temporary file is gone on failure.
void replaceFileContents(const std::filesystem::path& target, std::string_view bytes);

// The same writes inside a folder the caller opened (a descriptor of a
// directory, opened for reading): every name is made, renamed and synced
// relative to it, so a folder that is swapped for a link after the caller
// opened it cannot redirect them. They return the name taken in the folder.
std::string writeNewFileAt(int folder, std::string_view stem, std::string_view extension, std::string_view bytes);
std::string writeNewNamedFileAt(int folder, std::string_view stem, std::string_view extension,
                                const std::function<std::string(const std::string& fileStem)>& contents);
bool writeNewFileNamedExactlyAt(int folder, std::string_view stem, std::string_view extension,
                                std::string_view bytes);
// `source` is an open descriptor of the file to copy (read from its start).
std::string copyNewFileAt(int source, int folder, std::string_view stem, std::string_view extension);
// `name` is one name in the folder.
void replaceFileContentsAt(int folder, const std::string& name, std::string_view bytes);

// A new file whose bytes arrive a part at a time (an upload read from a socket):
// they go straight into a file of the open folder given here, so memory
// stays bounded whatever the size: an unnamed one where the file system
// has them (nothing stays even if the process dies), else the same kind of
// hidden temporary file. The file is then installed once, synced first: as
// a new file under the first free numbered name (never replacing one) or
// over an existing file in one rename. Until installed it is gone when this
// object goes, so an interrupted transfer leaves nothing at any name.
// Installing into another folder on the same file system links or renames
// across; on another file system the bytes are copied there.
class StreamedNewFile {
public:
    // `folder` is read only here (it is duplicated). Throws NewFileError.
    explicit StreamedNewFile(int folder);
    ~StreamedNewFile();
    StreamedNewFile(const StreamedNewFile&) = delete;
    StreamedNewFile& operator=(const StreamedNewFile&) = delete;

    // Throws NewFileError (a full disk).
    void append(std::string_view bytes);
    [[nodiscard]] std::uint64_t size() const;
    // Returns the name taken in `folder`; as writeNewFileAt.
    std::string installNewAt(int folder, std::string_view stem, std::string_view extension);
    // As replaceFileContentsAt: `name` keeps its permissions.
    void replaceAt(int folder, const std::string& name);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tovel
