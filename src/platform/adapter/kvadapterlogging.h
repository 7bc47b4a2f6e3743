#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAdapter)

// Sends what the video codec library prints into the adapter's category: its remarks on a
// stream (a file read while it is still being written, a cut-off packet, an encoder's closing
// figures) are diagnostics, quiet unless asked for; only its fatal messages stay warnings.
// Called before the first encoder or decoder opens; later calls do nothing.
void kvRouteCodecMessages();
