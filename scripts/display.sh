# Sourced: starts a private Xvfb when there is no display, and stops it on exit (a clean-up
# of lib.sh's chain: callers add theirs with on_exit rather than replacing the trap).
# BROLVANE_SCREEN gives its screen (default 1280x1024x24).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
if [ -z "${DISPLAY:-}" ]; then
    for number in $(seq 90 399); do
        [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] && continue
        # -noreset: a server that resets when its last client leaves drops the
        # clients that connect meanwhile (one test program after another).
        Xvfb ":$number" -screen 0 "${BROLVANE_SCREEN:-1280x1024x24}" -nolisten tcp -noreset >/dev/null 2>&1 &
        xvfb_pid=$!
        on_exit "kill $xvfb_pid 2>/dev/null"
        for _ in $(seq 50); do
            [ -e "/tmp/.X11-unix/X$number" ] && break
            sleep 0.1
        done
        export DISPLAY=":$number"
        break
    done
    [ -n "${DISPLAY:-}" ] || { echo "display.sh: no free display number for Xvfb" >&2; exit 1; }
fi
