// The extractor's debug log file on this platform: where it lies, and how it
// is written so that a link planted in its place is never followed.
#pragma once

#include <string_view>

// "C:\temp\debug_unrar.txt" on Windows, "temp/debug_unrar.txt" elsewhere;
// written only when that folder exists.
extern const char* const kDebugLogPath;

// The extractor's module as the log's lines name it, with the platform's own
// separators: "demo_engine\io\rarextract" on Windows.
extern const char* const kDebugLogModule;

// Appends the text to the log, after emptying it when `truncate` is set. The
// log is plain text: on Windows its lines end with CR LF. False when the file
// cannot be opened safely or the write fails.
bool writeDebugLog(const char* path, std::string_view text, bool truncate);
