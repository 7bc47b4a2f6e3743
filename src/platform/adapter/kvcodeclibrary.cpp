#define KV_CODEC_LIBRARY_OWN
#include "kvcodeclibrary.h"

#include "kvadapterlogging.h"

#include <dlfcn.h>

#include <cerrno>
#include <type_traits>

namespace {

// What a function of the table does while the libraries are missing: fails as they would.
template <typename Result, typename... Arguments> Result unavailable(Arguments...)
{
    if constexpr (std::is_pointer_v<Result>)
        return nullptr;
    else if constexpr (std::is_integral_v<Result>)
        return Result(AVERROR(ENOSYS));
    else if constexpr (!std::is_void_v<Result>)
        return Result {};
}

template <typename Result, typename... Arguments> void fail(Result (*&function)(Arguments...))
{
    function = &unavailable<Result, Arguments...>;
}

#define KV_STRINGIFY(x) #x
#define KV_SONAME(name, major) "lib" name ".so." KV_STRINGIFY(major)

KVCodecLibrary load()
{
    KVCodecLibrary library;
    // In the order of their dependencies; each stays open for the rest of the run.
    void* handles[] = {
        dlopen(KV_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL),
        dlopen(KV_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL),
        dlopen(KV_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL),
        dlopen(KV_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL),
    };
    bool complete = true;
    auto find = [&](const char* name) -> void* {
        for (void* handle : handles) {
            if (void* symbol = handle ? dlsym(handle, name) : nullptr)
                return symbol;
        }
        qCWarning(lcAdapter, "codec libraries: no %s", name);
        complete = false;
        return nullptr;
    };
#define KV_CODEC_FIND(name) library.name = reinterpret_cast<decltype(library.name)>(find(#name));
    KV_CODEC_FUNCTIONS(KV_CODEC_FIND)
#undef KV_CODEC_FIND
    if (complete) {
        library.loaded = true;
        return library;
    }
    // Half a table would call into whatever it found: none of it is used.
#define KV_CODEC_FAIL(name) fail(library.name);
    KV_CODEC_FUNCTIONS(KV_CODEC_FAIL)
#undef KV_CODEC_FAIL
    return library;
}

} // namespace

const KVCodecLibrary& kvCodecLibrary()
{
    static const KVCodecLibrary library = load();
    return library;
}
