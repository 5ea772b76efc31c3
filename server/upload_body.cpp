/*
 * Lets a handler store an uploaded file the same way whether its bytes were streamed or sit in the
 * request body. A StreamedUploadScope sets a thread-local pointer, and an UploadBody built on that
 * thread while the scope lives picks it up; with no upload set, the request body is written
 * instead.
 */
#include "server/upload_body.hpp"

#include <httplib.h>

namespace tovel::server {

namespace {

thread_local StreamedUpload* current_upload = nullptr;

StreamedNewFile& kept_file(StreamedUpload& upload) {
    // An upload can arrive without a folder; that surfaces only here, when the file is to be
    // installed.
    if (upload.file() == nullptr) throw NewFileError("the upload names no folder of the project to keep it in");
    return *upload.file();
}

}  // namespace

StreamedUpload::StreamedUpload(int folder) : file_(std::make_unique<StreamedNewFile>(folder)) {}

void StreamedUpload::append(std::string_view bytes) {
    if (file_) file_->append(bytes);
    // Bytes count even when no file keeps them, but not when the file's append throws.
    size_ += bytes.size();
}

StreamedUploadScope::StreamedUploadScope(StreamedUpload* upload) : previous_(current_upload) {
    current_upload = upload;
}

// Restoring the earlier pointer lets scopes nest, provided they end in reverse order on the thread
// that opened them.
StreamedUploadScope::~StreamedUploadScope() { current_upload = previous_; }

// The pointer is read once, so a scope opened later does not affect this object.
UploadBody::UploadBody(const httplib::Request& request) : request_(request), streamed_(current_upload) {}

std::string UploadBody::install_new_at(int folder, std::string_view stem, std::string_view extension) const {
    if (streamed_ != nullptr) return kept_file(*streamed_).installNewAt(folder, stem, extension);
    return writeNewFileAt(folder, stem, extension, request_.body);
}

void UploadBody::replace_at(int folder, const std::string& name) const {
    if (streamed_ != nullptr) {
        kept_file(*streamed_).replaceAt(folder, name);
        return;
    }
    replaceFileContentsAt(folder, name, request_.body);
}

}  // namespace tovel::server
