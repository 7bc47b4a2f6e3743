/*
 * Defines the logging category whose messages can be filtered as kv.mainwindow.
 */
#include "mainwindow/kvmainwindowlog.h"

Q_LOGGING_CATEGORY(lcMainWindow, "kv.mainwindow")
