#include "tools/rartool/WriteLimits.h"

// Windows has no file size limit of the process: a write past the disk's room simply fails.
void failWritesPastTheSizeLimit() {}
