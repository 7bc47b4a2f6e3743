#pragma once

// Puts every configuration page this build has in place of the dialog's placeholders.
void installRemoteConfigPages();
