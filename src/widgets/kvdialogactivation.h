#pragma once

class QWidget;

namespace KvDialogActivation {

// Raises and activates the window once it has been shown. Both calls do nothing on a hidden
// window, and exec() shows a dialog only inside itself, so a dialog that asked for them before
// exec() could still open behind the main window. Call it before exec() (or show()); it acts on
// the next show only.
void activateWhenShown(QWidget* window);

} // namespace KvDialogActivation
