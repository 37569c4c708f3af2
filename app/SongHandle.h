// The song of the demo, one for the whole program: loaded by the demo's
// init, played and freed by the entry point, asked for its note flags by the
// scenes. Null when no song was loaded.
#pragma once

struct MusicSong;

extern MusicSong* songHandle;
