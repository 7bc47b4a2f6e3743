// Ends with the main thread's dynamic TLS block at the start of a heap page, where the leak
// checker's runtime guesses a header that glibc no longer writes (see kvsanitizeroptions.cpp).
//
//   kv_tlsblockatexit <library>    prints the block's offset in its page, exits 0
//
// The address sanitizer's allocator hands out blocks of one size one after another through a
// page, so the block that follows one ending 16 bytes short of a page boundary begins the next
// page; its user memory then starts 16 bytes in, behind the allocator's own header.

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::uintptr_t pageSize = 4096;
constexpr std::uintptr_t headerSize = 16;

// Kept to the end, so that the leak check finds them reachable.
void* keptBlocks[1 << 16];

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <library>\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    using Probe = long* (*)();
    const auto probe = reinterpret_cast<Probe>(dlsym(library, "kvTlsProbe"));
    if (!probe) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    for (void*& block : keptBlocks) {
        block = std::malloc(sizeof(long));
        if (reinterpret_cast<std::uintptr_t>(block) % pageSize == pageSize - headerSize)
            break;
    }
    // glibc allocates the thread's block for the library here, the size of its one value.
    long* value = probe();
    *value = 1;
    std::printf("TLS block at page offset %lu\n",
        static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(value) % pageSize));
    std::fflush(stdout);
    return 0;
}
