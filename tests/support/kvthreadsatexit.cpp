// Linked into every test: at exit, names the threads the test left running.
//
// A thread still running when main has returned races the exit handlers and the static objects'
// destructors, and may outlive what it uses. Qt starts its threads detached, so one that was ended
// in order (QThread::wait(), a pool's waitForDone()) can still be tearing itself down for a
// moment: such threads are given a second to go, and those still there after it were never ended.
// They are named ("Threads still running at exit: ..."), and the test command lists them.

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct OtherThread
{
    long id;
    std::string name;
};

std::vector<OtherThread> otherThreads()
{
    std::vector<OtherThread> threads;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return threads;
    const long self = syscall(SYS_gettid);
    while (const dirent* entry = readdir(tasks)) {
        char* end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || id == self)
            continue;
        std::string name;
        const std::string path = "/proc/self/task/" + std::string(entry->d_name) + "/comm";
        if (FILE* comm = std::fopen(path.c_str(), "r")) {
            char buffer[64] = {};
            if (std::fgets(buffer, sizeof buffer, comm))
                name.assign(buffer, strcspn(buffer, "\n"));
            std::fclose(comm);
        }
        threads.push_back({ id, name });
    }
    closedir(tasks);
    return threads;
}

void waitForOtherThreads()
{
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + seconds(1);
    std::vector<OtherThread> left = otherThreads();
    while (!left.empty() && steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(1));
        left = otherThreads();
    }
    if (left.empty())
        return;
    std::string names;
    for (const OtherThread& thread : left)
        names += " " + (thread.name.empty() ? std::string("?") : thread.name) + "("
            + std::to_string(thread.id) + ")";
    std::fprintf(stderr, "Threads still running at exit:%s\n", names.c_str());
}

// Registered while the program starts, so it runs after every exit handler and static object that
// came later (Qt's global thread pool among them).
[[maybe_unused]] const int registered = std::atexit(waitForOtherThreads);

} // namespace
