#pragma once

#include <QLoggingCategory>

// The client's own diagnostics (the "kv.*" and "orvik.*" categories) are quiet unless asked for: below a
// warning nothing is printed. Called first thing by every program of the project, before the
// application object exists. QT_LOGGING_RULES (for example "kv.*.debug=true") and
// QT_LOGGING_CONF still override these rules.
struct KVQuietLogging
{
    static void apply()
    {
        QLoggingCategory::setFilterRules(
            QStringLiteral("kv.*.debug=false\nkv.*.info=false\norvik.*.debug=false\norvik.*.info=false"));
    }
};
