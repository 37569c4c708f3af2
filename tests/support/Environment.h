// The environment for a child process that the tests start: the given
// settings, then every inherited variable that the settings do not replace
// and that is not among the removed names.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

extern char** environ;

inline std::vector<std::string> mergedEnvironment(const std::vector<std::string>& settings,
                                                  const std::vector<std::string>& removed = {}) {
    std::vector<std::string> merged(settings);
    for (char** entry = environ; *entry; ++entry) {
        const std::string inherited(*entry);
        const std::string name = inherited.substr(0, inherited.find('='));
        bool replaced = std::find(removed.begin(), removed.end(), name) != removed.end();
        for (const std::string& setting : settings)
            replaced |= setting.rfind(name + "=", 0) == 0;
        if (!replaced)
            merged.push_back(inherited);
    }
    return merged;
}
