#pragma once

#include <QString>

// The program's name as the About dialog and the control panel show it: the file name of the
// executable with every ".exe" removed. Only the lower-case ending is dropped, so a name
// written in capitals keeps its ".EXE".
QString kvExecutableBaseName(const QString& executablePath);

// The same for the running program.
QString kvExecutableBaseName();
