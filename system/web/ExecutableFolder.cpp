#include "system/ExecutableFolder.h"

#include <unistd.h>

// The browser's program has no file of its own: the page puts the files it
// reads into the root of its file system.
bool enterExecutableDirectory() {
    return ::chdir("/") == 0;
}
