// Message boxes as dialogs of the platform, for programs a person runs.
#pragma once

// From now on every message box shows a dialog as well, where there is a
// screen to show it on (see system/MessageBox.h).
void enableMessageDialogs();
