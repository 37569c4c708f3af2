// The whole life of the demo: music kit, settings, window, loading, scenes,
// song, main loop, teardown. The platform's entry point calls it.
#include "app/Demo.h"
#include "app/PlayDemo.h"
#include "app/StartUp.h"
#include "system/EntryPoint.h"
#include "system/ExecutableFolder.h"
#include "window/MessageDialog.h"

#include <memory>

int demoMain() {
    enableMessageDialogs();
    // The song and the data lie beside the executable.
    enterExecutableDirectory();
    useMusicFiles();
    if (!openMusicOutput())
        return 1;

    DisplaySettings settings = playSettings(true);
    auto demo = std::make_unique<Demo>();
    demo->setSettings(&settings);
    try {
        prepareDemo(*demo);
        musickit::playSong(songHandle);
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
