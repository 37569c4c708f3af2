// The command line of demo-preview.
#pragma once

#include "tools/demo-preview/PreviewSession.h"

#include <optional>
#include <string>
#include <vector>

struct PreviewOptions {
    PreviewSettings session;
    std::string shot; // set: the first frame shown written there as a PNG, then the end
    bool help = false;
    bool version = false;
};

extern const char* const kPreviewUsage;

// Nullopt with `error` naming the bad option. The data folder is left empty
// unless --data names one.
std::optional<PreviewOptions> parsePreviewOptions(const std::vector<std::string>& args,
                                                  std::string& error);
