/*
 * Defines the category that this area logs to, named kv.alarm.
 */
#include "alarm/kvalarmlogging.h"

Q_LOGGING_CATEGORY(lcAlarm, "kv.alarm")
