#pragma once
// Opening a local file with the desktop's program for its type, with the opener's verdict.
#include <QString>

namespace qelt
{

// Opens a local file with the desktop's opener ("xdg-open" where there is one) and waits up to
// waitMs for its verdict: false when it is missing or fails (it exits 3 where no program handles
// the type); true when it succeeded or still runs (it stays with the viewer on some desktops).
bool OpenLocalFileWithDesktop(const QString &file, int waitMs = 4000);

} // namespace qelt
