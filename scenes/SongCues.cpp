#include "music/MusicKit.h"
#include "scenes/SceneKit.h"

NoteFlags songNoteFlags(MusicSong* song) {
    // The kit writes only the song's own channels; the rest stay "no note".
    NoteFlags flags{};
    musickit::queryNoteFlags(song, flags.data());
    return flags;
}
