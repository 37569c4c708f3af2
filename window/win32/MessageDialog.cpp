#include "window/MessageDialog.h"

#include "system/MessageBox.h"

#include <windows.h>

namespace {

UINT iconFlags(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Error:
        return MB_ICONERROR;
    case MessageIcon::Warning:
        return MB_ICONWARNING;
    case MessageIcon::Information:
        return MB_ICONINFORMATION;
    case MessageIcon::None:
        break;
    }
    return 0;
}

// A null caption lets the system give its own default, "Error" as well.
void showDialog(const char* text, const char* caption, MessageIcon icon) {
    MessageBoxA(nullptr, text, caption, MB_OK | iconFlags(icon));
}

} // namespace

void enableMessageDialogs() {
    setMessageDialog(showDialog);
}
