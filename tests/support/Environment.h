// The environment for a child process that the tests start: the given
// settings, then every inherited variable that the settings do not replace.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

inline std::vector<std::string> mergedEnvironment(const std::vector<std::string>& settings) {
    std::vector<std::string> merged(settings);
    for (char** entry = environ; *entry; ++entry) {
        const std::string inherited(*entry);
        const std::string name = inherited.substr(0, inherited.find('=') + 1);
        bool replaced = false;
        for (const std::string& setting : settings)
            replaced |= setting.rfind(name, 0) == 0;
        if (!replaced)
            merged.push_back(inherited);
    }
    return merged;
}
