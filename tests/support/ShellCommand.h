// A shell command line run to its end, as the tests of the commands start them.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

struct ShellResult {
    int status = -1;    // the exit code; -1 when the command could not run or did not exit
    std::string output; // standard output; the command line redirects the rest
};

// A word for the shell, in single quotes: a path with spaces in it stays one word.
inline std::string shellQuoted(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

inline ShellResult runShell(const std::string& command) {
    ShellResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        result.output.append(buffer, got);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
