// What the entry points of every platform share: the settings the demo plays
// with, the music kit's output, and its release at the end.
#pragma once

#include "app/DisplaySettings.h"
#include "app/SongHandle.h"
#include "music/MusicFiles.h"
#include "music/MusicKit.h"
#include "system/MessageBox.h"

// Fullscreen at 800 x 600 x 32; the browser's page makes its own fullscreen.
inline DisplaySettings playSettings(bool fullscreen) {
    DisplaySettings settings;
    settings.title = ".brolvane";
    settings.width = 800;
    settings.height = 600;
    settings.bitsPerPixel = 32;
    settings.fullscreen = fullscreen ? 1 : 0;
    settings.loop = false;
    settings.showTimes = false;
    return settings;
}

// False, with the message shown, when no sound output can be opened.
inline bool openMusicOutput() {
    if (!musickit::initOutput(kMusicRate, 0)) {
        showMessageBox("Music initialization failed");
        return false;
    }
    return true;
}

inline void releaseMusic() {
    musickit::closeOutput();
    musickit::freeSong(songHandle);
    songHandle = nullptr;
}
