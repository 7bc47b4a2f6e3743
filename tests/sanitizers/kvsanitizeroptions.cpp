// Compiled into every executable of a build with the address or the thread sanitizer
// (cmake/KvSanitizers.cmake): the tests, the client and the tools the tests start, and the fuzzing
// harnesses, however they are started. The runtime reads these options first; ASAN_OPTIONS or
// TSAN_OPTIONS come after them and win.
//
// intercept_tls_get_addr=0: the runtimes (LLVM up to 16, GCC up to 13) intercept __tls_get_addr to
// learn each thread's dynamic TLS blocks, and treat a block that begins at the page offset of the
// header glibc put before such blocks until 2.25 as carrying that header: they read the two words
// in front of the block as its start and size. glibc has had no such header since, so a block that
// lands at that offset by chance of allocation (under the address sanitizer: any block whose chunk
// begins a page) yields a range that is not memory. The leak checker's tracer dies reading it at
// exit ("Tracer caught signal 11 ... LeakSanitizer has encountered a fatal error") after a run that
// found nothing. Where the blocks land follows every small allocation made before them, so it
// strikes one machine every time and another never.
//
// On this glibc the runtimes take every other dynamic TLS block to be zero bytes long ("Can't guess
// glibc version" at verbosity 2), so the interception gives them nothing that turning it off takes
// away. Drop this once the runtime is newer than the versions above.

namespace {
constexpr char options[] = "intercept_tls_get_addr=0";
}

extern "C" const char* __asan_default_options()
{
    return options;
}

extern "C" const char* __tsan_default_options()
{
    return options;
}
