// The whole life of the demo: music kit, settings, window, loading, scenes,
// song, main loop, teardown.
#include "app/Demo.h"
#include "app/DisplaySettings.h"
#include "app/SongHandle.h"
#include "app/StartUp.h"
#include "music/MusicFiles.h"
#include "music/MusicKit.h"
#include "window/MessageBox.h"
#include "window/Window.h"

#include <memory>

namespace {

void releaseMusic() {
    MusicKit::closeOutput();
    MusicKit::freeSong(songHandle);
    songHandle = nullptr;
}

} // namespace

int main() {
    // The song and the data lie beside the executable.
    enterExecutableDirectory();
    MusicKit::setFileCallbacks(musicOpen, musicClose, musicRead, musicSeek, musicTell);
    if (!MusicKit::initOutput(kMusicRate, 0)) {
        showMessageBox("Music initialization failed");
        return 1;
    }

    DisplaySettings settings;
    settings.title = ".brolvane";
    settings.width = 800;
    settings.height = 600;
    settings.bitsPerPixel = 32;
    settings.fullscreen = 1;
    settings.loop = false;
    settings.showTimes = false;

    auto demo = std::make_unique<Demo>();
    demo->setSettings(&settings);
    try {
        prepareDemo(*demo);
        MusicKit::playSong(songHandle);
        const int result = demo->run();
        demo.reset();
        releaseMusic();
        return result;
    } catch (const char* text) {
        showMessageBox(text);
        demo.reset();
        releaseMusic();
        return -1;
    }
}
