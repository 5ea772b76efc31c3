/*
 * Runs the inspector as a child process with its output sent to two files, then returns their text
 * and the exit status. The folder and file helpers give a test its own place on disk to run in.
 */
#include "tools/usd_inspector/inspector/tests/inspector_run_support.hpp"

#include "project/tests/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tovel::testing_support {
namespace {

// A missing file gives an empty string, for instance when the child ended before opening its
// outputs.
std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::filesystem::path fresh_folder(const std::string& name) {
    // Created on the first call and shared by the whole test process. Suite and test name below it
    // keep tests apart that ask for the same folder name.
    static const tovel::test::ProcessFolder process("tovel-inspector-");
    // Null outside a running test, so the function can only be called from a test or its SetUp.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path folder =
        process.path() / (std::string(info->test_suite_name()) + "." + info->name()) / name;
    // A second call with the same name in one test discards what the first one left.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

InspectorRun run_inspector(const std::vector<std::string>& arguments, const std::filesystem::path& working_directory,
                           const std::vector<std::string>& environment) {
    // Files, unlike pipes, cannot fill up and block the child while the parent waits. The fixed
    // names mean one run at a time in a folder.
    const std::filesystem::path out_path = working_directory / ".inspector-stdout";
    const std::filesystem::path err_path = working_directory / ".inspector-stderr";
    const pid_t child = ::fork();
    if (child == 0) {
        // _exit leaves without running the exit handlers or flushing the buffers copied from the
        // test process.
        if (::chdir(working_directory.c_str()) != 0) ::_exit(126);
        const int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out_fd, 1);
        ::dup2(err_fd, 2);
        ::unsetenv("TOVEL_PROFILE_STAGE");
        // putenv keeps the pointer it is given, and these strings live until execv replaces the
        // process. Running after unsetenv lets an entry set the profile variable again.
        for (const std::string& entry : environment) ::putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> argv;
        std::string program = TOVEL_USD_INSPECTOR_PROGRAM;
        argv.push_back(program.data());
        // execv wants writable char pointers. The copies are not resized once argv points into
        // them.
        std::vector<std::string> copies = arguments;
        for (std::string& argument : copies) argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    InspectorRun run;
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit code and is reported as -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = read_all(out_path);
    run.err = read_all(err_path);
    std::filesystem::remove(out_path);
    std::filesystem::remove(err_path);
    return run;
}

}  // namespace tovel::testing_support
