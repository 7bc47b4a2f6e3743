#pragma once

#include <QString>

// One folder that scheduled recording may write to.
struct SavePathInfo
{
    enum Flag { Full = 0, Usable = 1, Excluded = 2 };

    QString path; // the save folder, ending with "/"
    int flag = Full; // Full, Usable, or Excluded by the user
    qint64 totalMB = 0; // size of its volume
    qint64 usableMB = 0; // free MB above the reserve; 0 when no more is free than the reserve
    // The drive's own save folder when the operator pointed the entry elsewhere; empty else. It
    // lets the chosen folder take the drive's place again at the next start.
    QString driveFolder;
};
