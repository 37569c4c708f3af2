// The extractor's debug log file on this platform: where it lies, and how it
// is written so that a link planted in its place is never followed.
#pragma once

#include <string_view>

// "C:\temp\debug_unrar.txt" on Windows, "temp/debug_unrar.txt" elsewhere;
// written only when that folder exists.
extern const char* const kDebugLogPath;

// Appends the text to the log, after emptying it when `truncate` is set.
// False when the file cannot be opened safely or the write fails.
bool writeDebugLog(const char* path, std::string_view text, bool truncate);
