/*
 * Collects what a child process should start with, then launches it through posix_spawnp. The
 * setup calls can be chained; open and duplicate record the first error in setupError, and start
 * returns that error instead of launching. File actions run in the child in the order they were
 * added, so a duplicate of a descriptor that open redirects must come after that open.
 */
#include "tools/lib/process/Spawn.h"

#include <cerrno>
#include <csignal>

extern char** environ;

namespace {

// posix_spawn takes char* for C's sake; it writes through none of them.
std::vector<char*> pointers(const std::vector<std::string>& texts) {
    std::vector<char*> list;
    list.reserve(texts.size() + 1);
    for (const std::string& text : texts)
        list.push_back(const_cast<char*>(text.c_str()));
    list.push_back(nullptr);
    return list;
}

} // namespace

Spawn::Spawn() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
}

Spawn::~Spawn() {
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
}

Spawn& Spawn::open(int fd, const char* path, int flags, mode_t mode) {
    const int result = posix_spawn_file_actions_addopen(&actions, fd, path, flags, mode);
    if (setupError == 0)
        setupError = result;
    return *this;
}

Spawn& Spawn::duplicate(int from, int fd) {
    const int result = posix_spawn_file_actions_adddup2(&actions, from, fd);
    if (setupError == 0)
        setupError = result;
    return *this;
}

Spawn& Spawn::defaultSignal(int signal) {
    sigset_t defaults;
    // The set is read back first so that repeated calls add up; without the flag below it would be
    // ignored.
    posix_spawnattr_getsigdefault(&attributes, &defaults);
    sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    return *this;
}

Spawn& Spawn::environment(std::vector<std::string> entries) {
    childEnvironment = std::move(entries);
    return *this;
}

int Spawn::start(const std::vector<std::string>& args, pid_t& child) const {
    if (setupError != 0)
        return setupError;
    if (args.empty())
        return EINVAL;
    const std::vector<char*> argv = pointers(args);
    // An environment set to no entries still gives a list holding just the null, so the child gets
    // an empty environment rather than the caller's.
    std::vector<char*> envp;
    if (childEnvironment)
        envp = pointers(*childEnvironment);
    return ::posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(),
                          childEnvironment ? envp.data() : environ);
}
