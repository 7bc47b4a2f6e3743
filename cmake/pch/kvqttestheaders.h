// What a test source includes besides the Qt headers every target shares: the test library.
#pragma once

#include "kvqtheaders.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
