// The page around the demo. It loads the program, the song and data.rar into
// the program's folder, shows "click to start" (browsers start sound only
// after a gesture), then starts the demo; a click or F afterwards toggles
// fullscreen. A click while it still loads is kept and starts the demo once
// it is ready. While it plays, a bar over the bottom (shown when the pointer
// moves) pauses, seeks frame-exact and links to the moment on screen. With ?at=S,S,... (and optionally &fps=N) it renders those
// moments frame-exact instead, as demo-capture does, without waiting for a
// click. Whatever fails is said on the page. What happens is kept in
// window.brolvanePage for the tests.
'use strict';
(function () {
  const params = new URLSearchParams(location.search);
  const at = params.get('at');
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('canvas');
  const overlay = document.getElementById('overlay');
  const messages = document.getElementById('messages');
  const prompt = document.getElementById('prompt');
  const bar = document.getElementById('bar');
  const playButton = document.getElementById('play');
  const seekBar = document.getElementById('seek');
  const bands = document.getElementById('bands');
  const cursor = document.getElementById('cursor');
  const timeText = document.getElementById('time');
  const momentLink = document.getElementById('moment');
  // ?t=85 opens at 85 s once started; with ?fps=N (and no ?at) the player
  // runs at that frame rate at the capture's size, and hands the picture of
  // every seek to the page (its capture mode).
  const openAt = params.get('t') !== null ? Number(params.get('t')) : null;
  const playerFps = at === null && params.get('fps') ? Number(params.get('fps')) : null;
  // Hidden after this long without the pointer moving.
  const kBarRestMs = 2000;
  const files = ['data.rar', 'hell_upon_us.xm'];
  // How long the audio context may take to start after the gesture (Firefox
  // on a busy machine takes seconds).
  const kAudioStartMs = 10000;
  // The most pixels the demo draws, its own 800 x 600: more drops below 60
  // frames/s on a software renderer (see the measurements). A larger canvas
  // is drawn at this many pixels and shown scaled up.
  const kMaxCanvasPixels = 800 * 600;

  const page = {
    state: 'loading', // loading, ready, starting, playing, ended, failed, capturing, captured
    paused: false,
    scenes: [], // the bar's bands: {name, start, end} in seconds
    soundFrom: [], // the demo's second at which the sound (re)started, each time
    seeks: [], // the demo's second each finished seek shows
    failure: null, // what the page says when it cannot go on
    startWanted: false, // clicked while loading
    readyMs: null,
    startMs: null,
    firstFrameMs: null,
    // While playing, per drawn frame: [ms since the click, scene index, note
    // flags now (a bit a channel), second of the song heard]
    frames: [],
    songBuffers: [], // the audio clock's second at which each buffer of song plays
    exitCode: null,
    wakeLock: null, // 'held' or 'released' once asked for; the reason when refused
    canvasShown: null, // [width, height]: the canvas's device pixels as the browser shows it
    captured: [], // capture: {index, tick, width, height, rgb}
    captureError: null,
  };
  window.brolvanePage = page;

  const show = (text) => {
    messages.textContent += text + '\n';
  };

  // Says on the page why it cannot go on, in place of "loading".
  const fail = (text) => {
    if (page.state === 'failed')
      return;
    page.state = 'failed';
    page.failure = text;
    overlay.textContent = text;
    overlay.classList.add('failure');
    overlay.hidden = false;
    console.error(text);
  };

  // Opened from disk, the browser fetches nothing: say how to serve the folder.
  if (location.protocol === 'file:') {
    fail('This page must be served over HTTP. In its folder, run\n' +
         '    python3 -m http.server --bind 127.0.0.1\n' +
         'and open http://127.0.0.1:8000/');
    return;
  }

  // The second of SDL's audio context being heard now, null without one: the
  // output timestamp pairs the audio clock with performance.now(), which
  // currentTime alone, moving in steps of about 10 ms here, does not.
  const audioTime = () => {
    const context = Module.SDL2 && Module.SDL2.audioContext;
    if (!context)
      return null;
    const now = performance.now();
    const stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : null;
    return stamp && stamp.performanceTime > 0
      ? stamp.contextTime + (now - stamp.performanceTime) / 1000 : context.currentTime;
  };
  const outputNode = () => Module.SDL2 && Module.SDL2.audio && Module.SDL2.audio.scriptProcessorNode;
  // From the song's start on, each buffer the output asks for holds the next
  // bufferSize frames of song: its playback time is kept (a late one delays
  // the rest of the song on the audio clock).
  // After a long task the output asks for the buffers it missed all at once,
  // each with the same playback time; the sound waits until they are done.
  let late = false;
  let lastPlaybackTime = -1;
  const noteSongStart = () => {
    const node = outputNode();
    if (!node)
      return;
    const handler = node.onaudioprocess;
    node.onaudioprocess = (event) => {
      page.songBuffers.push(event.playbackTime);
      late = event.playbackTime <= lastPlaybackTime;
      lastPlaybackTime = event.playbackTime;
      handler(event);
    };
  };
  // The second of the sound heard since it last started; NaN before it is heard.
  const songSecondsHeard = () => {
    const node = outputNode();
    const heard = audioTime();
    const buffers = page.songBuffers;
    let index = buffers.length - 1;
    while (index >= 0 && buffers[index] > heard)
      --index;
    if (index < 0)
      return NaN;
    const bufferSeconds = node.bufferSize / Module.SDL2.audioContext.sampleRate;
    return index * bufferSeconds + Math.min(heard - buffers[index], bufferSeconds);
  };

  // The screen stays on while the demo plays; the browser lets the lock go
  // when the page is hidden, and it is asked for again when it shows.
  let wakeLock = null;
  const holdScreen = () => {
    if (!navigator.wakeLock || wakeLock || document.visibilityState !== 'visible')
      return;
    navigator.wakeLock.request('screen').then((lock) => {
      if (page.state !== 'playing') {
        lock.release();
        return;
      }
      wakeLock = lock;
      page.wakeLock = 'held';
      lock.addEventListener('release', () => {
        wakeLock = null;
        page.wakeLock = 'released';
      });
    }, (error) => {
      page.wakeLock = String(error);
    });
  };
  const releaseScreen = () => {
    if (wakeLock)
      wakeLock.release();
  };
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible' && page.state === 'playing')
      holdScreen();
    else
      releaseScreen();
  });

  // The demo draws at the device's pixels: the size the browser shows the
  // canvas at, in its own rounding (Firefox lays a box out 1023.98 CSS pixels
  // wide and shows it 1024 pixels wide), as its content box in device pixels
  // says, unless that disagrees with the CSS size times the ratio by a pixel
  // or more (Chromium's emulated ratios leave it unscaled).
  const askCanvasPixels = (width, height) => {
    page.canvasShown = [width, height];
    if (at !== null || playerFps !== null)
      return; // the capture draws at the size asked for
    const scale = Math.min(1, Math.sqrt(kMaxCanvasPixels / (width * height)));
    Module.canvasPixels = [Math.max(1, Math.round(width * scale)), Math.max(1, Math.round(height * scale))];
  };
  const devicePixels = (box, cssSize) => {
    const scaled = cssSize * devicePixelRatio;
    return box !== undefined && Math.abs(box - scaled) < 1 ? box : Math.round(scaled);
  };
  new ResizeObserver((entries) => {
    const entry = entries[entries.length - 1];
    const box = entry.devicePixelContentBoxSize ? entry.devicePixelContentBoxSize[0] : {};
    askCanvasPixels(devicePixels(box.inlineSize, entry.contentRect.width),
                    devicePixels(box.blockSize, entry.contentRect.height));
  }).observe(canvas);

  // The program's own files: a missing or broken one is named on the page.
  const fetchBytes = (name) => fetch(name).then((response) => {
    if (!response.ok)
      throw new Error(`${name} could not be loaded (HTTP ${response.status} ${response.statusText})`);
    return response.arrayBuffer();
  }, () => {
    throw new Error(`${name} could not be loaded (no answer from the server)`);
  });

  // The data files: one the server does not have is left out, and the demo
  // reports it as it does on the desktop, and goes on without it.
  const fetched = Promise.all(files.map((name) => fetchBytes(name).catch(() => null)));
  let runtimeReady;
  let runtimeFailed;
  const runtime = new Promise((resolve, reject) => {
    runtimeReady = resolve;
    runtimeFailed = reject;
  });

  window.Module = {
    canvas,
    canvasPixels: null, // [width, height] the demo draws at while it plays
    print: (text) => console.log(text),
    // The message boxes land here (and in the console), as on standard error.
    printErr: (text) => {
      console.error(text);
      show(text);
    },
    instantiateWasm: (imports, receive) => {
      fetchBytes('brolvane.wasm')
        .then((bytes) => WebAssembly.instantiate(bytes, imports).catch((error) => {
          throw new Error(`brolvane.wasm failed to start (${error.message})`);
        }))
        .then((result) => receive(result.instance, result.module), runtimeFailed);
      return {};
    },
    onAbort: (what) => fail(`The program stopped: ${what}`),
    onRuntimeInitialized: () => runtimeReady(),
    songStarted: noteSongStart,
    frameDrawn: (scene, noteMask) => {
      const now = performance.now();
      if (page.firstFrameMs === null)
        page.firstFrameMs = now;
      page.frames.push([now - page.startMs, scene, noteMask, page.soundFrom.at(-1) + songSecondsHeard()]);
    },
    // The player's sound starts at `seconds` of the song with the next buffer.
    soundFrom: (seconds) => {
      page.soundFrom.push(seconds);
      page.songBuffers = [];
    },
    soundHeard: () => songSecondsHeard(),
    soundOnTime: () => !late,
    seekDone: (seconds) => page.seeks.push(seconds),
    timelineKnown: (scenes) => {
      page.scenes = scenes;
      const length = scenes.at(-1).end;
      for (const scene of scenes) {
        const band = document.createElement('div');
        band.className = 'band';
        band.style.left = `${(100 * scene.start) / length}%`;
        band.style.width = `${(100 * (scene.end - scene.start)) / length}%`;
        band.textContent = scene.name;
        band.title = scene.name;
        bands.appendChild(band);
      }
    },
    demoEnded: (code) => {
      page.exitCode = code;
      page.state = 'ended';
      bar.classList.remove('shown');
      releaseScreen();
      // As on the desktop, a sound output that cannot play ends the demo
      // with its message, which the program has shown.
      overlay.textContent = code === 1 ? 'Music initialization failed' : 'the end';
      overlay.hidden = false;
      if (document.fullscreenElement)
        document.exitFullscreen();
    },
    capturedFrame: (index, tick, scene, width, height, rgb) =>
      page.captured.push({ index, tick, scene, width, height, rgb }),
    captureEnded: (ok, error) => {
      page.captureError = ok ? null : error;
      page.state = 'captured';
    },
  };

  const script = document.createElement('script');
  script.src = 'brolvane.js';
  script.onerror = () => fail('brolvane.js could not be loaded');
  document.body.appendChild(script);

  // The audio context SDL plays through, made and resumed on the visitor's
  // gesture. Resolves once it runs, or once it is plain it will not; the
  // program then finds it suspended and fails as the desktop does without a
  // sound output.
  let audioStarted = null;
  const startAudio = () => {
    if (audioStarted)
      return;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) {
      audioStarted = Promise.resolve();
      return;
    }
    const context = new Context();
    Module.SDL2 = Module.SDL2 || {};
    Module.SDL2.audioContext = context;
    const running = context.state === 'running' ? Promise.resolve()
      : new Promise((resolve) => {
        context.addEventListener('statechange', () => {
          if (context.state === 'running')
            resolve();
        });
        context.resume().catch(() => {});
      });
    audioStarted = Promise.race([running, new Promise((resolve) => setTimeout(resolve, kAudioStartMs))]);
  };

  const toggleFullscreen = () => {
    if (document.fullscreenElement)
      document.exitFullscreen();
    else
      stage.requestFullscreen().catch(() => {});
  };

  const startDemo = () => {
    overlay.hidden = true;
    page.state = 'playing';
    page.startMs = performance.now();
    canvas.focus();
    holdScreen();
    Module.callMain(playerFps !== null ? ['--player-fps', String(playerFps)] : []);
    if (openAt !== null && page.state === 'playing')
      seekTo(openAt);
    requestAnimationFrame(showTime);
  };

  // The player: the bar, its keys and the link to the moment on screen.
  const demoLength = () => (page.scenes.length ? page.scenes.at(-1).end : 0);
  const shownSeconds = () => (page.state === 'playing' ? Module._brolvaneShownSeconds() : 0);
  const clock = (seconds) => `${Math.floor(seconds / 60)}:${String(Math.floor(seconds % 60)).padStart(2, '0')}`;
  const seekTo = (seconds) => {
    if (page.state !== 'playing')
      return;
    Module._brolvaneSeek(Math.min(Math.max(seconds, 0), demoLength()));
    showTime();
  };
  const setPaused = (paused) => {
    if (page.state !== 'playing')
      return;
    page.paused = paused;
    Module._brolvanePause(paused ? 1 : 0);
    playButton.textContent = paused ? 'play' : 'pause';
    playButton.setAttribute('aria-label', playButton.textContent);
    if (paused)
      releaseScreen();
    else
      holdScreen();
  };
  const showTime = () => {
    if (page.state !== 'playing')
      return;
    const seconds = shownSeconds();
    timeText.textContent = `${clock(seconds)} / ${clock(demoLength())}`;
    cursor.style.left = `${(100 * seconds) / (demoLength() || 1)}%`;
    const link = new URL(location.href);
    link.searchParams.delete('at');
    link.searchParams.set('t', seconds.toFixed(1));
    momentLink.href = link.href;
    requestAnimationFrame(showTime);
  };
  let barRest = null;
  const showBar = () => {
    if (page.state !== 'playing')
      return;
    bar.classList.add('shown');
    clearTimeout(barRest);
    barRest = setTimeout(() => bar.classList.remove('shown'), kBarRestMs);
  };
  document.addEventListener('mousemove', showBar);
  document.addEventListener('touchstart', showBar, { passive: true });
  playButton.addEventListener('click', () => setPaused(!page.paused));
  seekBar.addEventListener('click', (event) => {
    const box = seekBar.getBoundingClientRect();
    seekTo(((event.clientX - box.left) / box.width) * demoLength());
  });

  // The visitor's gesture: sound is allowed from here; the demo starts once
  // the page is ready and the audio context has had its chance to run.
  const start = () => {
    if (page.state === 'loading') {
      page.startWanted = true;
      prompt.textContent = 'loading, starts when ready';
      startAudio();
      return;
    }
    if (page.state !== 'ready')
      return;
    page.state = 'starting';
    startAudio();
    audioStarted.then(startDemo);
  };

  Promise.all([fetched, runtime]).then(([contents]) => {
    if (page.state === 'failed')
      return;
    contents.forEach((bytes, i) => {
      if (bytes)
        Module.FS.writeFile('/' + files[i], new Uint8Array(bytes));
    });
    page.readyMs = performance.now();
    if (playerFps !== null)
      document.body.classList.add('capture');
    if (at !== null) {
      document.body.classList.add('capture');
      overlay.hidden = true;
      page.state = 'capturing';
      const args = ['--at', at];
      if (params.get('fps'))
        args.push('--fps', params.get('fps'));
      // Let the page lay out the canvas at its capture size first.
      requestAnimationFrame(() => Module.callMain(args));
      return;
    }
    page.state = 'ready';
    prompt.textContent = 'click to start';
    if (page.startWanted)
      start();
  }, (error) => fail(error.message));

  overlay.addEventListener('click', start);
  canvas.addEventListener('click', () => {
    if (page.state === 'playing')
      toggleFullscreen();
  });
  document.addEventListener('keydown', (event) => {
    if ((page.state === 'ready' || page.state === 'loading') && (event.key === 'Enter' || event.key === ' '))
      start();
    else if (page.state !== 'playing')
      return;
    const keys = {
      ' ': () => setPaused(!page.paused),
      ArrowLeft: () => seekTo(shownSeconds() - 1),
      ArrowRight: () => seekTo(shownSeconds() + 1),
      Home: () => seekTo(0),
      f: toggleFullscreen,
      F: toggleFullscreen,
    };
    if (keys[event.key]) {
      event.preventDefault();
      event.stopPropagation();
      keys[event.key]();
      showBar();
    }
  }, true);
})();
