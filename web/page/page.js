// The page around the demo. It loads the song and data.rar into the
// program's folder, shows "click to start" (browsers start sound only after a
// gesture), then starts the demo; a click or F afterwards toggles fullscreen.
// With ?at=S,S,... (and optionally &fps=N) it renders those moments
// frame-exact instead, as demo-capture does, without waiting for a click.
// What happens is kept in window.brolvanePage for the tests.
'use strict';
(function () {
  const params = new URLSearchParams(location.search);
  const at = params.get('at');
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('canvas');
  const overlay = document.getElementById('overlay');
  const messages = document.getElementById('messages');
  const files = ['data.rar', 'hell_upon_us.xm'];

  const page = {
    state: 'loading', // loading, ready, playing, ended, capturing, captured
    readyMs: null,
    startMs: null,
    firstFrameMs: null,
    // While playing, per drawn frame: [ms since the click, scene index, note
    // flags now (a bit a channel), second of the song heard]
    frames: [],
    songBuffers: [], // the audio clock's second at which each buffer of song plays
    exitCode: null,
    captured: [], // capture: {index, tick, width, height, rgb}
    captureError: null,
  };
  window.brolvanePage = page;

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
  const noteSongStart = () => {
    const node = outputNode();
    if (!node)
      return;
    const handler = node.onaudioprocess;
    node.onaudioprocess = (event) => {
      page.songBuffers.push(event.playbackTime);
      handler(event);
    };
  };
  // The second of the song heard now; NaN before it is heard.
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

  const show = (text) => {
    messages.textContent += text + '\n';
  };

  const fetched = Promise.all(files.map((name) =>
    fetch(name).then((response) => (response.ok ? response.arrayBuffer() : null), () => null)));
  let runtimeReady;
  const runtime = new Promise((resolve) => {
    runtimeReady = resolve;
  });

  window.Module = {
    canvas,
    print: (text) => console.log(text),
    // The message boxes land here (and in the console), as on standard error.
    printErr: (text) => {
      console.error(text);
      show(text);
    },
    onRuntimeInitialized: () => runtimeReady(),
    songStarted: noteSongStart,
    frameDrawn: (scene, noteMask) => {
      const now = performance.now();
      if (page.firstFrameMs === null)
        page.firstFrameMs = now;
      page.frames.push([now - page.startMs, scene, noteMask, songSecondsHeard()]);
    },
    demoEnded: (code) => {
      page.exitCode = code;
      page.state = 'ended';
      overlay.textContent = 'the end';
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

  const toggleFullscreen = () => {
    if (document.fullscreenElement)
      document.exitFullscreen();
    else
      stage.requestFullscreen().catch(() => {});
  };

  const start = () => {
    if (page.state !== 'ready')
      return;
    overlay.hidden = true;
    page.state = 'playing';
    page.startMs = performance.now();
    canvas.focus();
    Module.callMain([]);
  };

  Promise.all([fetched, runtime]).then(([contents]) => {
    // A file the server does not have is left out: the demo reports it as it
    // does on the desktop, and goes on without it.
    contents.forEach((bytes, i) => {
      if (bytes)
        Module.FS.writeFile('/' + files[i], new Uint8Array(bytes));
    });
    page.readyMs = performance.now();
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
    overlay.textContent = 'click to start';
  });

  overlay.addEventListener('click', start);
  canvas.addEventListener('click', () => {
    if (page.state === 'playing')
      toggleFullscreen();
  });
  document.addEventListener('keydown', (event) => {
    if (page.state === 'ready' && (event.key === 'Enter' || event.key === ' '))
      start();
    else if (page.state === 'playing' && (event.key === 'f' || event.key === 'F'))
      toggleFullscreen();
  }, true);
})();
