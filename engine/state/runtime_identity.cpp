/*
 * Builds the strings that identify a capture: the build id from two constants, the platform id
 * from uname, and the time from the system clock.
 */
#include "engine/state/runtime_identity.hpp"

#include <sys/utsname.h>

#include <chrono>
#include <ctime>

namespace tovel {

namespace {

// Keeps the last two decimal digits with a leading zero, so 7 gives "07". The value must not be
// negative.
void append_two_digits(std::string& out, int value) {
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}

}  // namespace

std::string runtime_build_id() {
    return std::string(kRuntimeBuildPrefix) + kRuntimeEngineVersion;
}

std::string runtime_platform_id() {
    // A static local, so uname runs once and later calls copy the stored result, including the
    // fallback.
    static const std::string id = [] {
        utsname name{};
        if (::uname(&name) != 0) return std::string("linux-unknown");
        return "linux-" + std::string(name.machine);
    }();
    return id;
}

std::string runtime_timestamp_utc() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    // Written digit by digit: strftime would do, but nothing here may depend on the locale.
    std::string out;
    // tm_year counts from 1900 and tm_mon from 0: 126 becomes 2026, written as 20 and 26.
    const int year = utc.tm_year + 1900;
    append_two_digits(out, year / 100);
    append_two_digits(out, year % 100);
    out += '-';
    append_two_digits(out, utc.tm_mon + 1);
    out += '-';
    append_two_digits(out, utc.tm_mday);
    out += 'T';
    append_two_digits(out, utc.tm_hour);
    out += ':';
    append_two_digits(out, utc.tm_min);
    out += ':';
    append_two_digits(out, utc.tm_sec);
    out += 'Z';
    return out;
}

}  // namespace tovel
