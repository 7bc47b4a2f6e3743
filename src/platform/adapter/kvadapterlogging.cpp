#include "kvadapterlogging.h"

Q_LOGGING_CATEGORY(lcAdapter, "kv.adapter")
