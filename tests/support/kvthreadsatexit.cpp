// Linked into every test: at exit, the test waits until its other threads are gone.
//
// Qt starts its threads detached, so QThread::wait() and a thread pool's waitForDone() return
// while the system thread is still tearing itself down. In a sanitizer build the leak check runs
// right after the exit handlers, on a tracer that stops every thread and reads its stack and
// thread-local blocks; a thread that is freeing those at that moment brings the tracer down
// ("Tracer caught signal 11", "LeakSanitizer has encountered a fatal error") and with it a test
// whose every function passed. A thread ended in order is gone within moments; one that is still
// there after the bound was never ended, and is named so that it can be.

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
        threads.push_back({id, name});
    }
    closedir(tasks);
    return threads;
}

void waitForOtherThreads()
{
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + seconds(5);
    std::vector<OtherThread> left = otherThreads();
    while (!left.empty() && steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(1));
        left = otherThreads();
    }
    if (left.empty())
        return;
    std::string names;
    for (const OtherThread& thread : left)
        names += " " + (thread.name.empty() ? std::string("?") : thread.name) + "(" + std::to_string(thread.id) + ")";
    std::fprintf(stderr, "Threads still running at exit:%s\n", names.c_str());
}

// Registered while the program starts, so it runs after every exit handler and static object that
// came later (Qt's global thread pool among them) and before the sanitizer's own leak check.
[[maybe_unused]] const int registered = std::atexit(waitForOtherThreads);

} // namespace
