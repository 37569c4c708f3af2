# Sourced by the project's scripts: what more than one of them does, written once.
#   brolvane_root              the repository's top folder
#   as_root COMMAND...         runs a command as root (through sudo when not root)
#   apt_get ARGS...            apt-get as root, without questions, waiting for the package lock
#   on_exit COMMAND            adds a clean-up to the ones run on exit (last added, first run)
#   debian_sources             the one folder of unpacked Debian source packages
#   native_build FOLDER TARGET...  builds targets in a native build folder, making it if new
[ -n "${brolvane_root:-}" ] && return 0
brolvane_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

# Another install may hold the package lock for a while (several builds set up at once).
apt_get() {
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 "$@"
}

# Clean-ups chain: a script that sources another one's clean-up (display.sh's Xvfb) adds its
# own instead of replacing the trap. A subshell starts a chain of its own, so that it never
# runs its parent's clean-ups when it ends.
brolvane_exit_steps=()
brolvane_exit_owner=$BASHPID
brolvane_run_exit_steps() {
    local step
    for step in "${brolvane_exit_steps[@]}"; do
        eval "$step" || true
    done
}
on_exit() {
    if [ "$brolvane_exit_owner" != "$BASHPID" ]; then
        brolvane_exit_steps=()
        brolvane_exit_owner=$BASHPID
    fi
    brolvane_exit_steps=("$1" "${brolvane_exit_steps[@]}")
    trap brolvane_run_exit_steps EXIT
}

debian_sources="$brolvane_root/build/deb-src"

# The native build that makes the song and data.rar for the other targets and runs the
# demo: a new folder is configured as run.sh's build/release is.
native_build() {
    local folder=$1
    shift
    [ -f "$folder/CMakeCache.txt" ] ||
        cmake -S "$brolvane_root" -B "$folder" -DCMAKE_BUILD_TYPE=Release -DBROLVANE_TESTS=OFF >/dev/null
    cmake --build "$folder" -j "$(nproc)" --target "$@"
}
