#pragma once

// Lets the live view's device tree and the device page open the remote configuration dialog.
void installRemoteConfigOpeners();
