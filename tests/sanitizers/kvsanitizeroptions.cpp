// Compiled into every executable of a build with the address sanitizer (cmake/KvSanitizers.cmake):
// the tests, the client and the tools the tests start, and the fuzzing harnesses, however they are
// started. The runtime reads these options first; ASAN_OPTIONS comes after them and wins.
//
// intercept_tls_get_addr=0: the runtime (LLVM up to 16, GCC up to 13) intercepts __tls_get_addr to
// learn each thread's dynamic TLS blocks, and treats a block that begins at the page offset of the
// header glibc put before such blocks until 2.25 as carrying that header: it reads the two words
// in front of the block as the block's start and size. glibc has had no such header since, so a
// block that lands at that offset by chance of allocation hands the leak checker a range that is
// not memory, and its tracer dies reading it at exit ("Tracer caught signal 11 ... LeakSanitizer
// has encountered a fatal error") after a run that found nothing. Where the blocks land follows
// every allocation before them (the length of HOME moves them), so it strikes one machine every
// time and another never.
//
// The price: the leak checker no longer scans the dynamic TLS blocks of libraries loaded at run
// time (Qt's plugins) for pointers, so memory reachable only from a thread_local of such a library
// would be reported as a leak. Drop this once the runtime is newer than the versions above.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
