// The folder of the running program, one file per platform.
#pragma once

// Makes the executable's folder the current one, so the song and the data
// beside it are found by their plain names.
bool enterExecutableDirectory();
