#pragma once

// The raw body of an upload route as its handler sees it. The front end
// never holds such a body in memory: it streams it from the socket into a
// hidden temporary file in the folder the upload is bound for (a
// StreamedUpload), and the route installs that file by a rename. A route run
// without the front end (its table driven directly) gets the body bytes of
// the request instead; both go through UploadBody.

#include "libs/base/new_file_writes.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace httplib {
struct Request;
}  // namespace httplib

namespace tovel::server {

class StreamedUpload {
public:
    // The bytes wait in a temporary file made in the open `folder`. Throws
    // NewFileError when it cannot be made.
    explicit StreamedUpload(int folder);
    // The bytes are read and dropped: the request named no place the server
    // keeps files in, and its route refuses it for that reason.
    StreamedUpload() = default;

    // Throws NewFileError (a full disk); the connection then refuses the request.
    void append(std::string_view bytes);
    [[nodiscard]] std::uint64_t size() const { return size_; }
    // None when the bytes were dropped.
    [[nodiscard]] StreamedNewFile* file() const { return file_.get(); }

private:
    std::unique_ptr<StreamedNewFile> file_;
    std::uint64_t size_ = 0;
};

// The upload of the request the route table runs on this thread; set by the
// front end around that one request, so the handler finds the file its body
// went to.
class StreamedUploadScope {
public:
    explicit StreamedUploadScope(StreamedUpload* upload);
    ~StreamedUploadScope();
    StreamedUploadScope(const StreamedUploadScope&) = delete;
    StreamedUploadScope& operator=(const StreamedUploadScope&) = delete;

private:
    StreamedUpload* previous_;
};

class UploadBody {
public:
    explicit UploadBody(const httplib::Request& request);

    // As writeNewFileAt and replaceFileContentsAt, from wherever the body is.
    // Once per request for a streamed body. Throw NewFileError.
    [[nodiscard]] std::string install_new_at(int folder, std::string_view stem, std::string_view extension) const;
    void replace_at(int folder, const std::string& name) const;

private:
    const httplib::Request& request_;
    StreamedUpload* streamed_;
};

}  // namespace tovel::server
