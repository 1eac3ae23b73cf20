// The browser side of the web device: canvas drawing, art, sound (an AudioWorklet),
// localStorage, links, reachability and the page's events. Linked into tinybuilder.js with
// --js-library; the C++ side (web_device.cpp, web_main.cpp) calls the tbjs_ functions and is
// called back through the exported tb_web_ functions.

mergeInto(LibraryManager.library, {
  $TB: {
    canvas: null,
    ctx: null,
    ppu: 100,
    cssSize: null,  // the canvas's size in CSS pixels, kept by a ResizeObserver
    arts: [],
    artPending: 0,  // handed pictures still decoding
    touchIds: null,  // made in tbjs_init: library objects are copied as text, a Map would not survive
    audio: null,
    unlocked: false,
    // The page's hook object (web/shell.js); tests and the bench read it.
    hook: function () {
      return (typeof window !== 'undefined' && window.tinybuilder) || {};
    },
    note: function (e) {
      var h = TB.hook();
      if (!h.events) return;
      h.events.push(e);
      if (h.events.length > 500) h.events.splice(0, h.events.length - 500);
    },
    pointer: function (phase, id, x, y) {
      TB.note({ phase: ['down', 'move', 'up', 'cancel'][phase], id: id, x: x, y: y });
      Module['_tb_web_pointer'](phase, id, x, y);
    },
    // CSS pixels of the page to canvas pixels, which are the device's screen pixels.
    toCanvas: function (clientX, clientY) {
      var r = TB.canvas.getBoundingClientRect();
      var sx = r.width > 0 ? TB.canvas.width / r.width : 1;
      var sy = r.height > 0 ? TB.canvas.height / r.height : 1;
      return [(clientX - r.left) * sx, (clientY - r.top) * sy];
    },
    // Browsers start sound and accept a history entry only after a user gesture.
    unlock: function () {
      if (TB.unlocked) return;
      TB.unlocked = true;
      try {
        history.pushState({ tinybuilder: true }, '');
      } catch (e) {}
      TB.startAudio();
    },
    startAudio: function () {
      var AC = window.AudioContext || window.webkitAudioContext;
      if (!AC || TB.audio) return;
      var ctx;
      try {
        ctx = new AC({ sampleRate: 44100 });
      } catch (e) {
        ctx = new AC();
      }
      var h = TB.hook();
      TB.audio = { ctx: ctx, node: null };
      h.audio = ctx.state;
      h.audioContext = ctx;
      ctx.onstatechange = function () {
        h.audio = ctx.state;
        // What the output holds is of this moment; played after a pause it would be stale.
        if (ctx.state !== 'running' && TB.audio.node) TB.audio.node.port.postMessage({ drop: true });
      };
      if (ctx.state === 'suspended') ctx.resume();
      if (!ctx.audioWorklet) return;  // this browser plays no sound, and the game plays on
      var code = new Blob(['(' + TB.soundThread.toString() + ')()'], { type: 'text/javascript' });
      ctx.audioWorklet.addModule(URL.createObjectURL(code)).then(function () {
        var node = new AudioWorkletNode(ctx, 'tinybuilder-sound', { numberOfInputs: 0, outputChannelCount: [1] });
        node.port.onmessage = function (e) {
          h.audioBlocks = e.data.blocks;
          h.audioGaps = e.data.gaps;
          h.audioOnset = e.data.onset;
        };
        node.connect(ctx.destination);
        TB.audio.node = node;
      }, function (e) {
        if (h.log) h.log.push({ level: 'error', text: 'The sound could not start: ' + e });
      });
    },
    // The audio thread's side, run from its own source text there: it plays the samples the
    // game sends ahead into a ring kept by the game's sample count since the output began,
    // at the output's own rate. It says how many blocks it played, how many of its samples
    // found nothing to play (gaps) once the game had begun sending, and where (in game
    // samples) sound last began after a silence (onset).
    soundThread: function () {
      var RATE = 44100;
      class GameSound extends AudioWorkletProcessor {
        constructor() {
          super();
          this.ring = new Float32Array(RATE * 2);
          this.end = 0;
          this.sending = false;
          this.blocks = 0;
          this.gaps = 0;
          this.told = 0;
          this.quietSince = 0;  // game sample from which the output has been silent
          this.onset = -1;      // game sample where sound last began after 50 ms of silence
          this.port.onmessage = (e) => {
            var m = e.data;
            if (m.drop) {
              this.end = Math.min(this.end, Math.floor(currentFrame * RATE / sampleRate));
              return;
            }
            var n = this.ring.length;
            for (var k = 0; k < m.samples.length; k++) this.ring[(m.from + k) % n] = m.samples[k];
            this.end = m.from + m.samples.length;
            this.sending = true;
          };
        }
        process(inputs, outputs) {
          var out = outputs[0][0];
          var step = RATE / sampleRate;
          var n = this.ring.length;
          for (var i = 0; i < out.length; i++) {
            var t = (currentFrame + i) * step;
            var k = Math.floor(t);
            if (k >= this.end) {
              out[i] = 0;
              if (this.sending) this.gaps++;
              continue;
            }
            var f = t - k;
            var next = k + 1 < this.end ? this.ring[(k + 1) % n] : this.ring[k % n];
            out[i] = this.ring[k % n] * (1 - f) + next * f;
            if (Math.abs(out[i]) < 1e-4) continue;
            if (k - this.quietSince > RATE / 20) this.onset = k;
            this.quietSince = k + 1;
          }
          this.blocks++;
          if (currentFrame - this.told >= sampleRate / 20) {
            this.told = currentFrame;
            this.port.postMessage({ blocks: this.blocks, gaps: this.gaps, onset: this.onset });
          }
          return true;
        }
      }
      registerProcessor('tinybuilder-sound', GameSound);
    },
    color: function (r, g, b) {
      var c = function (v) {
        return Math.max(0, Math.min(255, Math.round(v * 255)));
      };
      return 'rgb(' + c(r) + ',' + c(g) + ',' + c(b) + ')';
    },
    // Art is rasterised once at the size it shows on this screen, and again only when it is
    // drawn noticeably larger, so drawing never re-renders vectors frame by frame.
    raster: function (art, w, h) {
      var baseW = (art.img.naturalWidth * TB.ppu) / 100;
      var baseH = (art.img.naturalHeight * TB.ppu) / 100;
      var needW = Math.min(4096, Math.max(1, Math.ceil(Math.max(w, baseW))));
      var needH = Math.min(4096, Math.max(1, Math.ceil(Math.max(h, baseH))));
      var c = art.canvas;
      if (c && c.ppu === TB.ppu && needW <= c.width * 1.25 && needH <= c.height * 1.25) return c;
      if (c && c.ppu === TB.ppu) {
        needW = Math.max(needW, c.width);
        needH = Math.max(needH, c.height);
      }
      c = document.createElement('canvas');
      c.width = needW;
      c.height = needH;
      c.ppu = TB.ppu;
      c.getContext('2d').drawImage(art.img, 0, 0, needW, needH);
      art.canvas = c;
      art.tints = new Map();
      return c;
    },
    tinted: function (art, base, rgb) {
      var c = art.tints.get(rgb);
      if (c) return c;
      if (art.tints.size > 24) art.tints.clear();  // a tint tween would otherwise pile up copies
      c = document.createElement('canvas');
      c.width = base.width;
      c.height = base.height;
      var g = c.getContext('2d');
      g.drawImage(base, 0, 0);
      g.globalCompositeOperation = 'multiply';
      g.fillStyle = rgb;
      g.fillRect(0, 0, c.width, c.height);
      g.globalCompositeOperation = 'destination-in';
      g.drawImage(base, 0, 0);
      art.tints.set(rgb, c);
      return c;
    },
    transform: function (x, y, rotationDeg, sx, sy) {
      var t = (-rotationDeg * Math.PI) / 180;
      var cs = Math.cos(t), sn = Math.sin(t);
      TB.ctx.setTransform(cs * sx, sn * sx, -sn * sy, cs * sy, x, y);
    },
    // The game's text face for a line height of `size` pixels: glyphs four fifths of it. The
    // canvas takes each glyph from the first face in the list that has it, so the grown-ups'
    // words in Japanese come from the face shipped with the game, and until the game's own
    // face has loaded (or when it cannot be) the browser's fonts below it draw everything.
    font: function (size, text) {
      var inFace = TB.gameFaceReady && !TB.fittedWithoutFace.has(text);
      return 'bold ' + size * 0.8 + 'px ' + (inFace ? '"Tiny Builder", ' : '') +
        '"Trebuchet MS", "Nunito", "Tiny Builder Japanese", system-ui, sans-serif';
    },
    // Texts the game measured before the face had loaded (a panel fits its words to their
    // place): each is drawn in the fonts it was measured in until the game measures it again,
    // so words never outgrow the place they were fitted to.
    fittedWithoutFace: null,  // a Set, made in tbjs_init
    measured: function (text) {
      if (TB.gameFaceReady) TB.fittedWithoutFace.delete(text);
      else if (TB.fittedWithoutFace.size < 256) TB.fittedWithoutFace.add(text);
    },
    // The game's own face, the desktop program's, so text looks the same on every machine.
    // It is asked for once the first frame is drawn, so it never delays the start; the page's
    // hook says where it is (gameFace: 'loading', 'loaded' or 'failed').
    gameFaceReady: false,
    loadGameFace: function () {
      var h = TB.hook();
      if (h.gameFace || typeof FontFace === 'undefined' || !document.fonts) return;
      h.gameFace = 'loading';
      new FontFace('Tiny Builder', 'url(tinybuilder-font.woff2)', { weight: 'bold' }).load().then(function (face) {
        document.fonts.add(face);
        TB.gameFaceReady = true;
        h.gameFace = 'loaded';
      }, function () {
        h.gameFace = 'failed';
      });
    },
    // The shipped Japanese face, loaded the first time such a text is measured or drawn (or at
    // once when the page's languages start with Japanese or a grown-up has chosen it, Language
    // 6), so no one else downloads it.
    japaneseFace: null,
    needsJapanese: function (text) {
      if (!/[\u3000-\u9fff\uff00-\uffef]/.test(text)) return;
      TB.loadJapanese();
    },
    loadJapanese: function () {
      if (TB.japaneseFace || typeof FontFace === 'undefined' || !document.fonts) return;
      TB.japaneseFace = new FontFace('Tiny Builder Japanese', 'url(japanese-round.ttf)', {
        unicodeRange: 'U+3000-9FFF, U+FF00-FFEF',
      });
      document.fonts.add(TB.japaneseFace);
      TB.japaneseFace.load().catch(function () {});
    },
    wrapLines: function (ctx, text, wrap) {
      var out = [];
      text.split('\n').forEach(function (para) {
        if (!(wrap > 0)) {
          out.push(para);
          return;
        }
        var line = '';
        para.split(' ').forEach(function (word) {
          var next = line ? line + ' ' + word : word;
          if (line && ctx.measureText(next).width > wrap) {
            out.push(line);
            line = word;
          } else {
            line = next;
          }
        });
        out.push(line);
      });
      return out;
    },
  },

  tbjs_init__deps: ['$TB'],
  tbjs_init: function () {
    var canvas = Module['canvas'] || document.getElementById('canvas');
    TB.canvas = canvas;
    TB.ctx = canvas.getContext('2d', { alpha: false });
    TB.touchIds = new Map();
    TB.fittedWithoutFace = new Set();
    var chosen = null;
    try {
      chosen = localStorage.getItem('tinybuilder.Language');
    } catch (e) {}
    if (chosen === '6' || (navigator.languages || [navigator.language || '']).some(function (l) { return /^ja/i.test(l); }))
      TB.loadJapanese();

    canvas.addEventListener('mousedown', function (e) {
      if (e.button !== 0) return;
      TB.unlock();
      var p = TB.toCanvas(e.clientX, e.clientY);
      TB.pointer(0, 0, p[0], p[1]);
    });
    // Moves and releases outside the canvas still belong to the drag that began on it.
    window.addEventListener('mousemove', function (e) {
      var p = TB.toCanvas(e.clientX, e.clientY);
      TB.pointer(1, 0, p[0], p[1]);
    });
    window.addEventListener('mouseup', function (e) {
      if (e.button !== 0) return;
      var p = TB.toCanvas(e.clientX, e.clientY);
      TB.pointer(2, 0, p[0], p[1]);
    });

    // Fingers get the smallest free id from 1 up, as the other devices number them.
    var touch = function (phase) {
      return function (e) {
        // Without this the browser sends the same tap again as mouse events. A cancel cannot be
        // prevented (the browser says so on the console for every one), nor can a touch the
        // browser has already taken for scrolling.
        if (phase !== 3 && e.cancelable !== false) e.preventDefault();
        if (phase === 0) TB.unlock();
        for (var i = 0; i < e.changedTouches.length; i++) {
          var t = e.changedTouches[i];
          var id = TB.touchIds.get(t.identifier);
          if (id === undefined) {
            if (phase !== 0) continue;
            id = 1;
            var used = new Set(TB.touchIds.values());
            while (used.has(id)) id++;
            TB.touchIds.set(t.identifier, id);
          }
          var p = TB.toCanvas(t.clientX, t.clientY);
          // A tap that lands and lifts between two frames is held back a frame by the game's
          // input, so the lift can go at once.
          TB.pointer(phase, id, p[0], p[1]);
          if (phase >= 2) TB.touchIds.delete(t.identifier);
        }
      };
    };
    var opts = { passive: false };
    canvas.addEventListener('touchstart', touch(0), opts);
    // A phone plays full-screen and in landscape. Browsers allow both only inside a gesture
    // that counts as one (a lift, not a landing), and not at all in some places; an installed
    // app is full-screen already.
    canvas.addEventListener('touchend', function () {
      if (TB.fullscreenAsked || !document.documentElement.requestFullscreen) return;
      TB.fullscreenAsked = true;
      if (document.fullscreenElement || matchMedia('(display-mode: fullscreen)').matches) return;
      document.documentElement.requestFullscreen({ navigationUI: 'hide' })
        .then(function () {
          if (screen.orientation && screen.orientation.lock) return screen.orientation.lock('landscape');
        })
        .catch(function () {});
    });
    canvas.addEventListener('touchmove', touch(1), opts);
    canvas.addEventListener('touchend', touch(2), opts);
    canvas.addEventListener('touchcancel', touch(3), opts);
    canvas.addEventListener('contextmenu', function (e) {
      e.preventDefault();
    });
    // The page lets a grown-up zoom (the viewport allows it), but a child's two fingers on the
    // game are two pointers, never a zoom: a pinch anywhere on the page is the game's. Chromium
    // and Firefox keep to touch-action (index.html); WebKit zooms on its own gesture events,
    // and a trackpad's pinch comes as a wheel with the control key.
    var noZoom = function (e) {
      if (e.cancelable !== false) e.preventDefault();
    };
    document.addEventListener('gesturestart', noZoom, opts);
    document.addEventListener('gesturechange', noZoom, opts);
    document.addEventListener('touchmove', function (e) {
      if (e.touches.length > 1) noZoom(e);
    }, opts);
    window.addEventListener('wheel', function (e) {
      if (e.ctrlKey) noZoom(e);
    }, opts);

    window.addEventListener('keydown', function (e) {
      TB.unlock();
      if (e.key === 'Escape' && !e.repeat) {
        e.preventDefault();
        Module['_tb_web_back'](1);
      } else if (!e.repeat && !e.ctrlKey && !e.metaKey && !e.altKey) {
        Module['_tb_web_key']();
      }
    });
    window.addEventListener('keyup', function (e) {
      if (e.key === 'Escape') Module['_tb_web_back'](0);
    });
    // The browser's back button: our pushed entry is popped; it becomes one back press, and
    // the entry goes back so the next press is caught too.
    window.addEventListener('popstate', function () {
      TB.hook().backPresses = (TB.hook().backPresses || 0) + 1;
      Module['_tb_web_back'](1);
      Module['_tb_web_back'](0);
      try {
        history.pushState({ tinybuilder: true }, '');
      } catch (e) {}
    });

    // The game rests while nobody can play it: the tab is hidden, or a phone is held upright
    // and the page shows the picture asking to turn it (see index.html).
    var upright = matchMedia('(orientation: portrait) and (pointer: coarse)');
    var away = function () {
      var hidden = document.visibilityState === 'hidden' || upright.matches;
      Module['_tb_web_visibility'](hidden ? 1 : 0);
      if (TB.audio) {
        if (hidden) TB.audio.ctx.suspend();
        else TB.audio.ctx.resume();
      }
    };
    document.addEventListener('visibilitychange', away);
    upright.addEventListener('change', away);
    if (upright.matches) away();
    window.addEventListener('blur', function () {
      // A drag must not stay held while the window has lost the pointer.
      for (var it of TB.touchIds) TB.pointer(3, it[1], 0, 0);
      TB.touchIds.clear();
    });
  },

  // The pack the page fetched beside the game's code (web/shell.js).
  tbjs_pack_size: function () {
    return Module['pack'] ? Module['pack'].length : 0;
  },
  tbjs_pack_take: function (out) {
    if (Module['pack']) HEAPU8.set(Module['pack'], out);
    Module['pack'] = null;
  },

  // Our own frame loop: the runtime's would bring its whole browser library into the download.
  // A frame that fails stops the loop, as the game's abort means it cannot go on.
  tbjs_start_frames: function () {
    var step = function () {
      if (ABORT) return;
      Module['_tb_web_frame']();
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  },

  // The sound output's clock in game samples, while it plays (see web_main.cpp).
  tbjs_sound_clock__deps: ['$TB'],
  tbjs_sound_clock: function () {
    var a = TB.audio;
    if (!a || !a.node || a.ctx.state !== 'running') return -1;
    return a.ctx.currentTime * 44100;
  },
  tbjs_sound_send__deps: ['$TB'],
  tbjs_sound_send: function (from, ptr, count) {
    var a = TB.audio;
    if (!a || !a.node || count <= 0) return;
    var samples = HEAPF32.slice(ptr >> 2, (ptr >> 2) + count);
    a.node.port.postMessage({ from: from, samples: samples }, [samples.buffer]);
  },

  tbjs_now_ms: function () {
    return performance.now();
  },

  tbjs_sync_canvas__deps: ['$TB'],
  tbjs_sync_canvas: function (out) {
    var c = TB.canvas;
    if (!c) return;
    // Past two device pixels per CSS pixel nobody sees more, and a phone would fill three
    // times as many pixels per frame.
    var dpr = Math.min(2, window.devicePixelRatio || 1);
    // Asking the canvas its size every frame made the browser lay the page out again each
    // time (the picture asking to turn the phone is animated): it tells us of a change instead.
    if (!TB.cssSize && window.ResizeObserver) {
      new ResizeObserver(function (entries) {
        var box = entries[entries.length - 1].contentRect;
        TB.cssSize = [box.width, box.height];
      }).observe(c);
      TB.cssSize = [c.clientWidth, c.clientHeight];
    }
    var css = TB.cssSize || [c.clientWidth, c.clientHeight];
    var w = Math.max(1, Math.round(css[0] * dpr));
    var h = Math.max(1, Math.round(css[1] * dpr));
    if (c.width !== w || c.height !== h) {
      c.width = w;
      c.height = h;
    }
    HEAPF32[out >> 2] = w;
    HEAPF32[(out >> 2) + 1] = h;
    HEAPF32[(out >> 2) + 2] = dpr;
  },

  tbjs_begin_frame__deps: ['$TB'],
  tbjs_begin_frame: function (r, g, b, ppu) {
    var ctx = TB.ctx;
    TB.ppu = ppu;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = 'high';
    ctx.fillStyle = TB.color(r, g, b);
    ctx.fillRect(0, 0, TB.canvas.width, TB.canvas.height);
  },

  tbjs_prepare_art__deps: ['$TB'],
  tbjs_prepare_art: function (ppu) {
    TB.ppu = ppu;
  },

  tbjs_art_pending__deps: ['$TB'],
  tbjs_art_pending: function () {
    return TB.artPending;
  },

  tbjs_art__deps: ['$TB'],
  // The art's SVG text comes from the game's pack, so nothing is fetched while playing. Once
  // decoded it is rasterised at its size on this screen in the load's own task, so the frame
  // that first shows it only copies pixels.
  tbjs_art: function (id, namePtr, svgPtr, svgLength) {
    var name = UTF8ToString(namePtr);
    var art = { name: name, img: new Image(), ready: false, canvas: null, tints: new Map() };
    TB.artPending++;
    art.img.onload = function () {
      art.ready = art.img.naturalWidth > 0;
      if (art.ready && TB.ppu > 0) TB.raster(art, 0, 0);
      TB.artPending--;
    };
    art.img.onerror = function () {
      TB.artPending--;
      var h = TB.hook();
      if (h.log) h.log.push({ level: 'error', text: 'Art "' + name + '" could not be loaded' });
    };
    var svg = svgLength > 0 ? HEAPU8.slice(svgPtr, svgPtr + svgLength) : new Uint8Array(0);
    art.img.src = URL.createObjectURL(new Blob([svg], { type: 'image/svg+xml' }));
    TB.arts[id] = art;
  },

  tbjs_sprite__deps: ['$TB'],
  tbjs_sprite: function (id, x, y, w, h, px, py, rot, r, g, b, a, u, v) {
    var art = TB.arts[id];
    if (!art || !art.ready || a <= 0) return;
    var W = Math.abs(w), H = Math.abs(h);
    if (W < 0.5 && H < 0.5) return;
    var img = TB.raster(art, W, H);
    if (r < 1 || g < 1 || b < 1) img = TB.tinted(art, img, TB.color(r, g, b));
    var ctx = TB.ctx;
    ctx.globalAlpha = Math.min(1, a);
    TB.transform(x, y, rot, w < 0 ? -1 : 1, h < 0 ? -1 : 1);
    var left = -px * W, top = -(1 - py) * H;
    if (!u && !v) {
      ctx.drawImage(img, left, top, W, H);
      return;
    }
    // A scrolling texture wraps: the offset picks where in the image the left and bottom
    // edges sample, so up to four copies fill the rectangle.
    var fu = u - Math.floor(u), fv = v - Math.floor(v);
    ctx.save();
    ctx.beginPath();
    ctx.rect(left, top, W, H);
    ctx.clip();
    var dx = left - fu * W, dy = top + fv * H;
    for (var i = 0; i < 2; i++)
      for (var j = 0; j < 2; j++) ctx.drawImage(img, dx + i * W, dy - j * H, W, H);
    ctx.restore();
  },

  tbjs_particle__deps: ['$TB'],
  tbjs_particle: function (shape, x, y, w, h, rot, r, g, b, a) {
    if (a <= 0 || w <= 0) return;
    var ctx = TB.ctx;
    ctx.globalAlpha = Math.min(1, a);
    ctx.fillStyle = TB.color(r, g, b);
    TB.transform(x, y, rot, 1, 1);
    ctx.beginPath();
    if (shape === 0) {
      ctx.arc(0, 0, w / 2, 0, Math.PI * 2);
    } else if (shape === 1) {
      ctx.rect(-w / 2, -h / 2, w, h);
    } else if (shape === 2) {
      for (var i = 0; i < 10; i++) {
        var rad = i % 2 ? w * 0.22 : w / 2;
        var t = (i * Math.PI) / 5 - Math.PI / 2;
        ctx.lineTo(Math.cos(t) * rad, Math.sin(t) * rad);
      }
      ctx.closePath();
    } else {
      var rr = h / 2;
      ctx.moveTo(-w / 2 + rr, -h / 2);
      ctx.lineTo(w / 2 - rr, -h / 2);
      ctx.arc(w / 2 - rr, 0, rr, -Math.PI / 2, Math.PI / 2);
      ctx.lineTo(-w / 2 + rr, h / 2);
      ctx.arc(-w / 2 + rr, 0, rr, Math.PI / 2, (Math.PI * 3) / 2);
    }
    ctx.fill();
  },

  // The widest line of the text in the canvas font, for a line height of one pixel: measured
  // at 100 pixels, with the same font as tbjs_text draws. `fitting`: the game measures it to
  // fit it to its place, so from now on it is drawn in the fonts of this measure.
  tbjs_text_width__deps: ['$TB'],
  tbjs_text_width: function (ptr, len, fitting) {
    var ctx = TB.ctx;
    if (!ctx) return 0.5 * len;
    var widest = 0;
    var text = UTF8ToString(ptr, len);
    if (fitting) TB.measured(text);
    ctx.font = TB.font(100, text);
    TB.needsJapanese(text);
    text.split('\n').forEach(function (line) {
      widest = Math.max(widest, ctx.measureText(line).width);
    });
    return widest / 100;
  },

  tbjs_text__deps: ['$TB'],
  tbjs_text: function (ptr, len, x, y, size, wrap, r, g, b, a) {
    if (a <= 0 || size <= 0) return;
    var text = UTF8ToString(ptr, len);
    TB.needsJapanese(text);
    var ctx = TB.ctx;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = Math.min(1, a);
    ctx.fillStyle = TB.color(r, g, b);
    ctx.font = TB.font(size, text);
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    // The block of lines is centred on the object, as on every device.
    var lines = TB.wrapLines(ctx, text, wrap);
    var top = y - ((lines.length - 1) * size) / 2;
    for (var i = 0; i < lines.length; i++) ctx.fillText(lines[i], x, top + i * size);
  },

  tbjs_prefs_has: function (key) {
    try {
      return localStorage.getItem('tinybuilder.' + UTF8ToString(key)) !== null ? 1 : 0;
    } catch (e) {
      return 0;
    }
  },
  tbjs_prefs_get: function (key, fallback) {
    try {
      var v = localStorage.getItem('tinybuilder.' + UTF8ToString(key));
      if (v === null) return fallback;
      var n = parseInt(v, 10);
      return isNaN(n) ? fallback : n;
    } catch (e) {
      return fallback;
    }
  },
  // Storage may be off, refused (private browsing) or full: a write then says so, the game
  // keeps the value for the run, and the grown-ups' corner tells that it will be forgotten.
  tbjs_prefs_set: function (key, value) {
    try {
      localStorage.setItem('tinybuilder.' + UTF8ToString(key), String(value));
      return 1;
    } catch (e) {
      return 0;
    }
  },
  tbjs_prefs_usable: function () {
    try {
      localStorage.setItem('tinybuilder.probe', '1');
      localStorage.removeItem('tinybuilder.probe');
      return 1;
    } catch (e) {
      return 0;
    }
  },

  tbjs_open_url__deps: ['$TB'],
  tbjs_open_url: function (url) {
    var u = UTF8ToString(url);
    var h = TB.hook();
    if (h.opened) h.opened.push(u);
    try {
      window.open(u, '_blank', 'noopener');
      return 1;
    } catch (e) {
      return 0;
    }
  },

  tbjs_online: function () {
    return navigator.onLine === false ? 0 : 1;
  },

  tbjs_languages: function (out, size) {
    var langs = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || ''];
    var joined = langs.join(',');
    stringToUTF8(joined, out, size);
    return Math.min(lengthBytesUTF8(joined), size - 1);
  },

  tbjs_has_touch: function () {
    return 'ontouchstart' in window || navigator.maxTouchPoints > 0 ? 1 : 0;
  },

  tbjs_cursor__deps: ['$TB'],
  tbjs_cursor: function (visible) {
    if (TB.canvas) TB.canvas.style.cursor = visible ? '' : 'none';
  },

  tbjs_log__deps: ['$TB'],
  tbjs_log: function (error, ptr, len) {
    var text = UTF8ToString(ptr, len);
    var h = TB.hook();
    // The scene it was written in, so tests can tell which stage said what.
    if (h.log) h.log.push({ level: error ? 'error' : 'info', text: text, scene: h.scene });
    (error ? console.error : console.log)('[tinybuilder] ' + text);
  },

  tbjs_scene__deps: ['$TB'],
  tbjs_scene: function (index) {
    var h = TB.hook();
    h.scene = index;
    if (h.scenes) h.scenes.push(index);
  },

  tbjs_startup_work__deps: ['$TB'],
  // The game's work in each piece of its start before the first frame: reading the pack and
  // starting the world, then loading the first scene.
  tbjs_startup_work: function (workMs) {
    var h = TB.hook();
    (h.startupWork || (h.startupWork = [])).push(workMs);
  },

  tbjs_frame_drawn__deps: ['$TB'],
  // workMs: the game's own work for this frame (performance.now() around it).
  tbjs_frame_drawn: function (workMs) {
    var h = TB.hook();
    var s = h.work || (h.work = { first: workMs, slowest: 0, slowestAfterFirst: 0, frames: 0 });
    if (!h.running) {
      h.running = true;
      h.firstFrameMs = performance.now();
      TB.loadGameFace();
      if (h.onRunning) h.onRunning();
    } else {
      s.slowestAfterFirst = Math.max(s.slowestAfterFirst, workMs);
    }
    s.slowest = Math.max(s.slowest, workMs);
    s.frames++;
    h.frames = (h.frames || 0) + 1;
  },

  // Whether a stage is being played: the page keeps the screen awake only then.
  tbjs_playing__deps: ['$TB'],
  tbjs_playing: function (playing) {
    var h = TB.hook();
    h.playing = !!playing;
    if (h.onPlaying) h.onPlaying(!!playing);
  },

  // The game cannot start (its pack is broken): the page says so.
  tbjs_fail__deps: ['$TB'],
  tbjs_fail: function (ptr) {
    var h = TB.hook();
    if (h.fail) h.fail(UTF8ToString(ptr));
  },

  tbjs_rest__deps: ['$TB'],
  tbjs_rest: function () {
    var h = TB.hook();
    h.resting = true;
    if (h.showRest) h.showRest();
  },
});
