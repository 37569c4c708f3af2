// Where the system ends a program that writes past its file size limit (POSIX sends it a
// signal), the write fails instead, so that the command can remove what it began.
#pragma once

void failWritesPastTheSizeLimit();
