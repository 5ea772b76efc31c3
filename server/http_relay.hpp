#pragma once

// Carries HTTP/1.1 connections from the public port to the HTTP front end's
// loopback port, byte for byte in both directions, one thread per connection.

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace tovel::server {

class HttpRelay {
public:
    explicit HttpRelay(int target_port) : target_port_(target_port) {}
    ~HttpRelay();
    HttpRelay(const HttpRelay&) = delete;
    HttpRelay& operator=(const HttpRelay&) = delete;

    // Takes ownership of `client_fd`.
    void relay(int client_fd);
    // Cuts every relayed connection and joins the threads.
    void stop();

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    // A connection to the front end, or -1 (refused, or the relay is stopping).
    int connect_to_front_end();
    void carry(int client_fd, int server_fd);
    void reap_finished_locked();

    int target_port_;
    std::mutex mutex_;
    bool stopping_ = false;
    std::list<Worker> workers_;
    std::set<int> open_fds_;
};

}  // namespace tovel::server
