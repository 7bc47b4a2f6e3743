/*
 * Defines the category under which the log code writes its messages.
 */
#include "log/kvlogcategory.h"

Q_LOGGING_CATEGORY(lcLog, "kv.log")
