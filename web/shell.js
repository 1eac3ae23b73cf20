// The page around the game: loads the packed JSON content into the virtual file system
// before the game starts, keeps the hook object that tests and the bench read, and shows
// the resting screen when the game quits (a page cannot close itself).
//   ?scene=N      start at scene N (the menu, 0, by default)
//   ?content=URL  the packed content to load (content.json beside the page by default)
//   ?art=URL      where the SVG art is fetched from (content/art/ by default)
(function () {
  var params = new URLSearchParams(location.search);
  var scene = parseInt(params.get('scene') || '0', 10) || 0;
  var contentUrl = params.get('content') || 'content.json';
  var artBase = params.get('art') || 'content/art/';
  if (!/\/$/.test(artBase)) artBase += '/';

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
    artBase: artBase,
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
  });

  var loading = document.getElementById('loading');
  var rest = document.getElementById('rest');
  var fail = function (text) {
    hook.error = text;
    hook.log.push({ level: 'error', text: text });
    loading.textContent = '!';
    loading.hidden = false;
  };

  hook.onRunning = function () { loading.hidden = true; };
  hook.showRest = function () { rest.hidden = false; };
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
    preRun: [function () {
      Module.addRunDependency('content');
      fetch(contentUrl)
        .then(function (r) {
          if (!r.ok) throw new Error(contentUrl + ': HTTP ' + r.status);
          return r.json();
        })
        .then(function (pack) {
          var files = pack.files || {};
          Object.keys(files).forEach(function (path) {
            var full = '/content/' + path;
            Module.FS.mkdirTree(full.slice(0, full.lastIndexOf('/')));
            Module.FS.writeFile(full, files[path]);
          });
          Module.FS.mkdirTree('/content/scenes');
          hook.contentFiles = Object.keys(files).length;
          Module.removeRunDependency('content');
        })
        .catch(function (e) { fail('The content could not be loaded: ' + e.message); });
    }],
  };

  var script = document.createElement('script');
  script.src = 'tinybuilder.js';
  script.onerror = function () { fail('tinybuilder.js could not be loaded'); };
  document.body.appendChild(script);
})();
