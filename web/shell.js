// The page around the game: loads the game's pack into the virtual file system before the
// game starts, keeps the hook object that tests and the bench read, shows the resting screen
// when the game quits (a page cannot close itself), keeps the screen awake while a stage is
// played, and installs the service worker that lets the game start with no network.
//   ?scene=N      start at scene N (the menu, 0, by default)
//   ?content=URL  the pack to load (tinybuilder.pack beside the page by default), only from
//                 the page's own origin
(function () {
  var params = new URLSearchParams(location.search);
  var scene = parseInt(params.get('scene') || '0', 10) || 0;
  // A pack is the whole game, its settings included (the grown-ups' gate among them), so one
  // from another origin is refused and the game's own is loaded instead.
  var contentUrl = 'tinybuilder.pack';
  var refusedContent = null;
  if (params.get('content')) {
    var asked = null;
    try { asked = new URL(params.get('content'), location.href); } catch (e) {}
    if (asked && asked.origin === location.origin) contentUrl = params.get('content');
    else refusedContent = params.get('content');
  }

  var hook = (window.tinybuilder = {
    log: [],
    events: [],
    scenes: [],
    opened: [],
    scene: -1,
    frames: 0,
    running: false,
    resting: false,
    error: null,
    playing: false,  // a stage is on and running (the game says so through tbjs_playing)
    wakeLock: 'none',  // 'held' while the screen is kept awake, 'released' after, 'refused'
    startMs: performance.now(),
    query: function (q) {
      return JSON.parse(Module.ccall('tb_web_query', 'string', ['string'], [q]));
    },
    state: function () { return hook.query('state'); },
    screenOf: function (name) { return hook.query('screen ' + name); },
    // An object's text, its line height and how wide the page's font draws it (world units).
    text: function (name) { return hook.query('text ' + name); },
    pick: function (x, y) { return hook.query('pick ' + x + ' ' + y); },
    quit: function () { return hook.query('quit'); },
    // The autoplay player's judgement, for tests that play with real pointer events.
    advice: function () { return hook.query('advice'); },
    follow: function (x, y) { return hook.query('follow ' + x + ' ' + y); },
    armed: function () { return hook.query('armed'); },
    // The game's work in ms: each piece of the start before the first frame (reading the
    // pack and starting the world; loading the first scene), the first frame's, the slowest,
    // the slowest after the first, and how many frames.
    frameStats: function () {
      var s = hook.work || { first: 0, slowest: 0, slowestAfterFirst: 0, frames: 0 };
      return { startupMs: hook.startupWork || [], firstMs: s.first, slowestMs: s.slowest,
        slowestAfterFirstMs: s.slowestAfterFirst, frames: s.frames };
    },
  });

  var loading = document.getElementById('loading');
  var rest = document.getElementById('rest');
  var fail = function (text) {
    hook.error = text;
    hook.log.push({ level: 'error', text: text });
    loading.textContent = '!';
    loading.hidden = false;
  };

  hook.fail = fail;
  if (refusedContent) {
    hook.log.push({ level: 'error', text: 'Content from another origin is refused: ' + refusedContent });
    console.warn('Content from another origin is refused: ' + refusedContent);
  }
  hook.onRunning = function () {
    loading.hidden = true;
    // The tab's own icon once the game draws (until then an empty one, so the browser asks
    // for none): nothing but the game is fetched before its first frame.
    var icon = document.getElementById('tab-icon');
    icon.setAttribute('href', icon.getAttribute('data-href'));
    installWorker();
  };
  hook.showRest = function () { rest.hidden = false; };

  // The truck in the picture asking to turn the phone is fetched once the picture shows: a
  // hidden picture costs nothing before the game's first frame.
  var upright = matchMedia('(orientation: portrait) and (pointer: coarse)');
  var showTurnTruck = function () {
    var truck = document.getElementById('turn-truck');
    if (upright.matches && !truck.getAttribute('href')) truck.setAttribute('href', truck.getAttribute('data-href'));
  };
  upright.addEventListener('change', showTurnTruck);
  showTurnTruck();

  // The screen stays on while a stage is played, so a truck at work is not cut short by the
  // phone going dark; it may sleep in the menu, on pause and whenever the page is hidden
  // (the browser drops the lock then by itself, and it is taken again on return).
  var lock = null;
  var wantLock = false;
  var updateLock = function () {
    var want = wantLock && document.visibilityState === 'visible';
    if (want && !lock && navigator.wakeLock) {
      lock = navigator.wakeLock.request('screen').then(function (sentinel) {
        sentinel.addEventListener('release', function () {
          hook.wakeLock = 'released';
          lock = null;
          updateLock();
        });
        hook.wakeLock = 'held';
        if (!wantLock) sentinel.release();
        return sentinel;
      }, function () {
        hook.wakeLock = 'refused';
        lock = null;
      });
    } else if (!want && lock) {
      lock.then(function (sentinel) { if (sentinel && !sentinel.released) sentinel.release(); });
    }
  };
  hook.onPlaying = function (playing) {
    wantLock = playing;
    updateLock();
  };
  document.addEventListener('visibilitychange', updateLock);

  // The service worker serves the game from its cache, so after one visit it starts offline.
  // It fills its cache with fresh copies of every file, so it is registered only once the
  // game runs: that second download never delays the first frame.
  // A page the worker served asks it to look for a newer build, which then fills its own
  // cache in the background and takes over the next time the game starts.
  var workers = 'serviceWorker' in navigator && window.isSecureContext ? navigator.serviceWorker : null;
  var installWorker = function () {
    if (!workers || hook.serviceWorker) return;
    hook.serviceWorker = 'registering';
    // A page the worker already serves takes the registration as it is: registering again
    // on every start left Chromium's update check stalled behind it for many seconds, long
    // enough that a short visit never saw a new build.
    (workers.controller ? workers.getRegistration() : workers.register('sw.js')).then(function (r) {
      hook.serviceWorker = r.scope;
    }, function (e) { hook.serviceWorker = 'failed: ' + e.message; });
  };

  document.getElementById('play').addEventListener('click', function () {
    rest.hidden = true;
    hook.resting = false;
    Module._tb_web_restart();
  });

  window.Module = {
    canvas: document.getElementById('canvas'),
    arguments: ['--scene', String(scene)],
    print: function (t) { console.log(t); },
    printErr: function (t) { console.error(t); },
    onAbort: function (what) { fail('The game stopped: ' + what); },
    // The pack and the game's code come down side by side, both asked for by the page before
    // the game's script runs; the game takes the pack from here (web_main.cpp, which says
    // itself if it is broken).
    preRun: [function () {
      Module.addRunDependency('content');
      packArrived.then(function (pack) {
        Module.pack = new Uint8Array(pack);
        hook.packBytes = pack.byteLength;
        Module.removeRunDependency('content');
      }, function (e) { fail('The content could not be loaded: ' + e.message); });
    }],
    instantiateWasm: function (imports, ready) {
      var instantiate = function (response) {
        if (!response.ok) throw new Error('tinybuilder.wasm: HTTP ' + response.status);
        // Compiled as it arrives where the browser can; whole otherwise.
        var whole = function () {
          return response.arrayBuffer().then(function (code) { return WebAssembly.instantiate(code, imports); });
        };
        if (!WebAssembly.instantiateStreaming) return whole();
        var copy = response.clone();
        return WebAssembly.instantiateStreaming(response, imports).catch(function () {
          response = copy;
          return whole();
        });
      };
      codeArrived.then(instantiate).then(function (r) { ready(r.instance, r.module); },
        function (e) { fail('The game could not be loaded: ' + e.message); });
      return {};
    },
  };

  var UPDATE_WAIT_MS = 2000, UPDATE_EVERY_MS = 24 * 3600 * 1000, UPDATE_KEY = 'tinybuilder-page.updateCheckedAt';
  // Whether the daily look for a newer build is due (always, when storage is refused).
  var updateDue = function () {
    var last = 0;
    try { last = parseInt(localStorage.getItem(UPDATE_KEY) || '0', 10) || 0; } catch (e) {}
    return !(Date.now() - last < UPDATE_EVERY_MS && Date.now() >= last);
  };
  var packArrived = null;
  var codeArrived = null;
  var loadGame = function () {
    packArrived = fetch(contentUrl).then(function (r) {
      if (!r.ok) throw new Error(contentUrl + ': HTTP ' + r.status);
      return r.arrayBuffer();
    });
    packArrived.catch(function () {});  // said by the game's start, which waits for it
    codeArrived = fetch('tinybuilder.wasm', { credentials: 'same-origin' });
    var script = document.createElement('script');
    script.src = 'tinybuilder.js';
    script.onerror = function () { fail('tinybuilder.js could not be loaded'); };
    document.body.appendChild(script);
  };
  // A newer build waiting in the wings takes over before the game loads, and the page starts
  // again from its cache: this page came from the old build, and the game's files must come
  // from the same one.
  var takeOverOrLoad = function (registration) {
    if (registration && workers.controller && !registration.waiting && updateDue()) {
      // Once a day a page the worker served looks for a newer build before the game's script
      // runs, and waits for the answer (at most UPDATE_WAIT_MS): while the game draws its
      // frames, Chromium leaves an update check waiting for as long as the page keeps drawing,
      // so a check made then never reached the server. The new build fills its cache in the
      // background and takes over at the next start.
      hook.updateCheck = 'asked';
      var answered = registration.update().then(function () {
        hook.updateCheck = 'done';
        try { localStorage.setItem(UPDATE_KEY, String(Date.now())); } catch (e) {}
      }, function () { hook.updateCheck = 'failed'; });  // offline: next time
      var waited = new Promise(function (ok) { setTimeout(ok, UPDATE_WAIT_MS); });
      return Promise.race([answered, waited]).then(loadGame);
    }
    if (!registration || !registration.waiting || !workers.controller) return loadGame();
    workers.addEventListener('controllerchange', function () { location.reload(); });
    registration.waiting.postMessage('takeOver');
    // Should it not take over, this build plays on.
    setTimeout(function () { if (!hook.running && !document.querySelector('script[src="tinybuilder.js"]')) loadGame(); }, 3000);
  };
  if (workers) workers.getRegistration().then(takeOverOrLoad, loadGame);
  else loadGame();
})();
