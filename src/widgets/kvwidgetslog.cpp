/*
 * Defines the logging category under which the widget sources write debug output.
 */
#include "widgets/kvwidgetslog.h"

Q_LOGGING_CATEGORY(lcWidgets, "kv.widgets")
