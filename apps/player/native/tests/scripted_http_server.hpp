#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovel::runtime::testing {

struct RecordedRequest {
    std::string method;
    std::string path;                           // without the query
    std::map<std::string, std::string> query;   // decoded items
    std::map<std::string, std::string> headers; // names lower-cased
    std::string body;                           // Content-Length bytes
};

struct ScriptedAnswer {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
};

// An HTTP server on 127.0.0.1 whose answers a test scripts per path: each
// path has a list of answers used in turn (the last one repeats).
class ScriptedHttpServer {
public:
    ScriptedHttpServer();
    ~ScriptedHttpServer();

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void script(const std::string& path, std::vector<ScriptedAnswer> answers);
    // Runs before the answer is sent; may block (to hold a request in flight).
    void before_answer(const std::string& path, std::function<void()> hook);

    [[nodiscard]] std::vector<RecordedRequest> requests(const std::string& path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

}  // namespace tovel::runtime::testing
