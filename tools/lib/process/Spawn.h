// A program started through posix_spawn: its arguments as strings, the
// descriptors and signal actions it starts with, and its environment.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

class Spawn {
public:
    Spawn();
    ~Spawn();
    Spawn(const Spawn&) = delete;
    Spawn& operator=(const Spawn&) = delete;

    // The child's descriptor fd opened on path.
    Spawn& open(int fd, const char* path, int flags, mode_t mode = 0);
    // The child's descriptor fd a copy of the caller's descriptor from.
    Spawn& duplicate(int from, int fd);
    // The child starts with the signal's default action, whatever the caller set.
    Spawn& defaultSignal(int signal);
    // The child's whole environment, "NAME=value" each; without it, the caller's.
    Spawn& environment(std::vector<std::string> entries);

    // Starts args[0], looked up on PATH when it holds no slash, with args as
    // its arguments. Returns 0 with the child's id, or the error number of
    // the setup or of posix_spawn.
    int start(const std::vector<std::string>& args, pid_t& child) const;

private:
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    std::optional<std::vector<std::string>> childEnvironment;
    int setupError = 0; // the first failed step, so that no child starts half set up
};
