#define KV_CODEC_LIBRARY_OWN
#include "kvcodeclibrary.h"

#include "kvadapterlogging.h"

#include <QLibrary>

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

KVCodecLibrary load()
{
    KVCodecLibrary library;
    // In the order of their dependencies; each stays loaded for the rest of the run.
    QLibrary libraries[] = {
        QLibrary(QStringLiteral("avutil"), LIBAVUTIL_VERSION_MAJOR),
        QLibrary(QStringLiteral("swscale"), LIBSWSCALE_VERSION_MAJOR),
        QLibrary(QStringLiteral("avcodec"), LIBAVCODEC_VERSION_MAJOR),
        QLibrary(QStringLiteral("avformat"), LIBAVFORMAT_VERSION_MAJOR),
    };
    for (QLibrary& opened : libraries) {
        if (!opened.load())
            qCWarning(lcAdapter).noquote() << "codec libraries:" << opened.errorString();
    }
    bool complete = true;
    auto find = [&](const char* name) -> void* {
        for (QLibrary& opened : libraries) {
            if (QFunctionPointer symbol = opened.isLoaded() ? opened.resolve(name) : nullptr)
                return reinterpret_cast<void*>(symbol);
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
