/*
 * Ignores SIGXFSZ, so a write past the file size limit fails with an error instead of killing the
 * process.
 */
#include "tools/rartool/WriteLimits.h"

#include <csignal>

void failWritesPastTheSizeLimit() {
    std::signal(SIGXFSZ, SIG_IGN);
}
