/*
 * Installs a callback that turns each codec library message into text, trims its line ends and
 * writes it to the adapter's category, as a warning when fatal and as debug output otherwise.
 */
#include "kvadapterlogging.h"

extern "C" {
#include <libavutil/log.h>
}
#include "kvcodeclibrary.h"

#include <cstdarg>
#include <cstring>
#include <mutex>

Q_LOGGING_CATEGORY(lcAdapter, "kv.adapter")

namespace {

void codecMessage(void* context, int level, const char* format, va_list arguments)
{
    if (level > AV_LOG_DEBUG)
        return;
    // Lower levels are graver, so a panic counts as fatal too. The check below then spares
    // formatting the rest while debug output is off.
    const bool fatal = level <= AV_LOG_FATAL;
    if (!fatal && !lcAdapter().isDebugEnabled())
        return;
    // A message may come in pieces; the library's prefix (the stream it speaks of) starts a line.
    thread_local int printPrefix = 1;
    char line[1024];
    va_list copy;
    va_copy(copy, arguments);
    av_log_format_line2(context, level, format, copy, line, int(sizeof line), &printPrefix);
    va_end(copy);
    size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        line[--length] = '\0';
    if (length == 0)
        return;
    if (fatal)
        qCWarning(lcAdapter, "codec: %s", line);
    else
        qCDebug(lcAdapter, "codec: %s", line);
}

} // namespace

void kvRouteCodecMessages()
{
    static std::once_flag routed;
    std::call_once(routed, [] { av_log_set_callback(&codecMessage); });
}
