# Sourced: starts a private PulseAudio server that plays to a null sink in
# real time (Firefox plays only through a sound server), exports PULSE_SERVER
# for it and stops it on exit (a clean-up of lib.sh's chain).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
sound_dir=$(mktemp -d /tmp/brolvane-pulse.XXXXXX)
cat >"$sound_dir/default.pa" <<PA
load-module module-native-protocol-unix socket=$sound_dir/native auth-anonymous=1
load-module module-null-sink sink_name=silent
set-default-sink silent
PA
HOME="$sound_dir" XDG_RUNTIME_DIR="$sound_dir" pulseaudio -n -F "$sound_dir/default.pa" \
    --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
    >"$sound_dir/log" 2>&1 &
sound_pid=$!
on_exit "kill $sound_pid 2>/dev/null; rm -rf '$sound_dir'"
for _ in $(seq 50); do
    [ -S "$sound_dir/native" ] && break
    sleep 0.1
done
[ -S "$sound_dir/native" ] || { echo "sound-server.sh: PulseAudio did not start" >&2; cat "$sound_dir/log" >&2; }
export PULSE_SERVER="unix:$sound_dir/native"
