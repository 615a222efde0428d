// The page side of the browser host (platform/sdl/web_host.cpp), linked into the game's
// JavaScript. Strings cross as arguments, never as code.
mergeInto(LibraryManager.library, {
  // SDL's audio resumes the browser's audio context on the first touch through
  // autoResumeAudioContext, and calls back through dynCall; nothing else asks for them.
  zq_web_keep_audio_helpers__deps: ['$autoResumeAudioContext', '$dynCall'],
  zq_web_keep_audio_helpers: function () {},

  // Mounts the persistent directory and reads it in, once this tab owns the counters (one tab
  // of the site at a time does: platform/web/phone.js); the page has read them by then, most
  // often, while the code came (boot.js). The game starts once the read is done;
  // when it fails, or the browser has no IndexedDB at all, the game plays on counters that are
  // not saved, rather than overwrite what the storage may still hold. Every later sync writes
  // all that changed; one asked for while another runs follows it. A tab that has lost the
  // counters to another writes nothing more.
  zq_web_mount_storage__deps: ['$FS', '$IDBFS'],
  zq_web_mount_storage: function (dir) {
    var path = UTF8ToString(dir);
    var s = { ready: false, busy: false, again: false, disabled: false, owner: true, syncs: 0,
              failures: 0 };
    Module.zqStorage = s;
    s.sync = function () {
      if (s.disabled || !s.owner) return;
      if (s.busy) {
        s.again = true;
        return;
      }
      s.busy = true;
      FS.syncfs(false, function (e) {
        s.busy = false;
        s.syncs++;
        if (e) {
          s.failures++;
          err('zorna-quiz: could not save the counters in the browser storage (' + e + ')');
        }
        if (s.again) {
          s.again = false;
          s.sync();
        }
      });
    };
    var unsaved = function (why) {
      err('zorna-quiz: no browser storage (' + why + '); the counters last until the page closes');
      s.disabled = true;
      s.ready = true;
    };
    var failedRead = function (e) {
      err('zorna-quiz: could not read the browser storage (' + e + '); ' +
          'the counters last until the page closes');
      s.disabled = true;
      s.ready = true;
    };
    // Mounts the folder and fills it: from what the page read while the code came (boot.js,
    // read as IDBFS reads this folder), else through IDBFS.
    var mount = function (early) {
      // Some web views and locked-down modes have no IndexedDB at all; IDBFS would abort on it.
      var idb = typeof indexedDB !== 'undefined' ? indexedDB : window.indexedDB;
      if (!idb || (early && early.none)) {
        unsaved('this browser offers no IndexedDB');
        return;
      }
      try {
        FS.mkdir(path);
        FS.mount(IDBFS, {}, path);
      } catch (e) {
        unsaved(e);
        return;
      }
      if (!early) {
        FS.syncfs(true, function (e) {
          if (e) {
            failedRead(e);
            return;
          }
          s.ready = true;
        });
        return;
      }
      if (early.error) {
        failedRead(early.error);
        return;
      }
      // As IDBFS fills an empty folder: each file the storage holds, the folders before the
      // files in them; later syncs write through the same database.
      IDBFS.dbs[path] = IDBFS.dbs[path] || early.db;
      var files = early.paths.map(function (p, i) { return [p, early.records[i]]; });
      files.sort(function (a, b) { return a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0; });
      var problem = null;
      files.forEach(function (file) {
        IDBFS.storeLocalEntry(file[0], file[1], function (e) {
          if (e && !problem) problem = e;
        });
      });
      if (problem) {
        failedRead(problem);
        return;
      }
      // For the page's tests: the counters came from the page's own read.
      s.readByPage = true;
      s.ready = true;
    };
    var lost = function () { s.owner = false; };
    var early = Module.zqSavedEarly;
    var same = early && early.dir === path && early.version === IDBFS.DB_VERSION &&
      early.store === IDBFS.DB_STORE_NAME;
    if (early) {
      early.take(function (read) { mount(same ? read : null); }, lost);
    } else if (window.zqPhone) {
      window.zqPhone.whenOwner(function () { mount(null); }, lost);
    } else {
      mount(null);
    }
  },

  zq_web_storage_ready: function () {
    return Module.zqStorage && Module.zqStorage.ready ? 1 : 0;
  },

  zq_web_sync_storage: function () {
    Module.zqStorage.sync();
  },

  // The part of the page the game may draw on, in CSS pixels: the window inside its safe area
  // (clear of notches and rounded corners), which the page's #safe element spans. The game asks
  // on every pass. Reading the element's box there lays the page out first whenever it changed
  // since (the mirror follows each new screen), inside the pass that draws a frame, and a pass
  // comes every few milliseconds. So the box is read once, and then again only when a
  // ResizeObserver says it changed: its callback comes after the browser's own layout.
  $zqViewport: {
    size: null,
    read: function () {
      var safe = document.getElementById('safe');
      if (!safe) return { w: window.innerWidth, h: window.innerHeight };
      var box = safe.getBoundingClientRect();
      return { w: box.width, h: box.height };
    },
    get: function () {
      if (zqViewport.size) return zqViewport.size;
      var size = zqViewport.read();
      var safe = document.getElementById('safe');
      if (safe && typeof ResizeObserver === 'function') {
        zqViewport.size = size;
        new ResizeObserver(function () { zqViewport.size = zqViewport.read(); }).observe(safe);
      }
      return size;
    },
  },

  zq_web_viewport_width__deps: ['$zqViewport'],
  zq_web_viewport_width: function () {
    return Math.max(1, Math.round(zqViewport.get().w));
  },

  zq_web_viewport_height__deps: ['$zqViewport'],
  zq_web_viewport_height: function () {
    return Math.max(1, Math.round(zqViewport.get().h));
  },

  // The value of ?platform= in the page's address, copied into `out`.
  zq_web_query_platform: function (out, size) {
    var asked = new URLSearchParams(window.location.search).get('platform') || '';
    stringToUTF8(asked, out, size);
  },

  // Which images the page preloaded: 2 for "@2x", 1 for base.
  zq_web_loaded_scale: function () {
    return Module.zqImageScale | 0;
  },

  // Opens a link: in a new tab, or (mailto:, sms:) handed to the phone's own composer. A page
  // that embeds the game may take this over with Module.openExternal.
  zq_web_open_external: function (url, newTab) {
    var href = UTF8ToString(url);
    try {
      if (typeof Module.openExternal === 'function') {
        Module.openExternal(href, !!newTab);
      } else if (newTab) {
        window.open(href, '_blank', 'noopener');
      } else {
        window.location.href = href;
      }
      return 1;
    } catch (e) {
      err('zorna-quiz: could not open ' + href + ' (' + e + ')');
      return 0;
    }
  },

  // Whether the page has unpacked its second package (the question screens' assets).
  zq_web_rest_ready: function () {
    return Module.zqRestReady ? 1 : 0;
  },

  // The canvas's WebGL context lost and given back, which SDL does not report. Taking the loss
  // lets the browser give the context back; the game then makes its pictures again and goes on.
  zq_web_watch_page: function () {
    if (Module.zqSurface) return;
    var surface = Module.zqSurface = { state: 0, losses: 0, restores: 0 };
    Module.canvas.addEventListener('webglcontextlost', function (e) {
      e.preventDefault();
      surface.state = 1;
      surface.losses++;
    });
    Module.canvas.addEventListener('webglcontextrestored', function () {
      surface.state = 2;
    });
  },

  // 0: drawn on, 1: lost, 2: given back and waiting to be drawn on again.
  zq_web_surface_state: function () {
    return Module.zqSurface ? Module.zqSurface.state : 0;
  },

  zq_web_surface_remade: function () {
    Module.zqSurface.state = 0;
    Module.zqSurface.restores++;
  },

  // The browser's image decoder, for the pictures the game makes ahead: it decodes, scales and
  // cuts the picture into bands away from the page's main thread, which only hands the file over
  // and then puts a band a pass into the texture. One picture at a time; a new one drops the one
  // before. State: 0 idle, 1 decoding, 2 decoded (bands to put in), 3 all put in, 4 failed (not
  // a JPEG, or the browser cannot decode it: the game decodes it itself).
  zq_web_decode_begin__deps: ['$FS', '$zqScaler', 'zq_web_decode_cancel'],
  zq_web_decode_begin: function (path, w, h, keepX, keepY, keepW, keepH) {
    _zq_web_decode_cancel();
    var job = Module.zqDecoding = { state: 1, bands: [], next: 0, y: 0 };
    var fail = function () {
      if (Module.zqDecoding === job) job.state = 4;
    };
    var bytes;
    try {
      bytes = FS.readFile(UTF8ToString(path));
    } catch (e) {
      fail();
      return;
    }
    if (typeof createImageBitmap !== 'function' || bytes.length < 3 || bytes[0] !== 0xFF ||
        bytes[1] !== 0xD8 || bytes[2] !== 0xFF) {
      fail();
      return;
    }
    zqScaler.scale(new Blob([bytes], { type: 'image/jpeg' }), w, h, [keepX, keepY, keepW, keepH])
      .then(function (bands) {
        var fits = bands.every(function (band) { return band.width === keepW; });
        if (Module.zqDecoding !== job || !fits) {
          bands.forEach(function (band) { band.close(); });
          fail();
          return;
        }
        job.bands = bands;
        job.state = 2;
      }, fail);
  },

  // Decodes the JPEG in `blob` scaled to w x h (no colour profile applied and alpha as the
  // file has it, as the game's own decoder; the browser's best scaling) and cuts the part
  // `keep` ([x, y, w, h]) shows into bands of 256 rows, about a tenth of a phone's screen.
  // Run in a worker too, from its source: it uses nothing from outside itself.
  $zqCutBands: function (blob, w, h, keep) {
    var raw = { premultiplyAlpha: 'none', colorSpaceConversion: 'none' };
    var whole = Object.assign({ resizeWidth: w, resizeHeight: h, resizeQuality: 'high' }, raw);
    var bandRows = 256;
    return createImageBitmap(blob, whole).then(function (scaled) {
      var cuts = [];
      for (var y = 0; y < keep[3]; y += bandRows) {
        cuts.push(createImageBitmap(scaled, keep[0], keep[1] + y, keep[2],
                                    Math.min(bandRows, keep[3] - y), raw));
      }
      return Promise.all(cuts).finally(function () { scaled.close(); });
    });
  },

  // The worker's side: each message a picture to cut; each answer its bands (handed over,
  // not copied), null when it cannot be decoded, or 'unusable' when the worker cannot make
  // pictures at all.
  $zqServeBands: function (scope, cut) {
    scope.onmessage = function (e) {
      var d = e.data;
      if (typeof createImageBitmap !== 'function') {
        scope.postMessage({ id: d.id, bands: 'unusable' });
        return;
      }
      cut(d.blob, d.w, d.h, d.keep).then(function (bands) {
        scope.postMessage({ id: d.id, bands: bands }, bands);
      }, function () {
        scope.postMessage({ id: d.id, bands: null });
      });
    };
  },

  // Scales and cuts the pictures made ahead in a worker of its own. The browser decodes a
  // picture on threads of its own, but it scales and cuts it on the thread that asked: on the
  // page's main thread, a phone's screen of photo held the page for 0.25-0.3 s (and the bands
  // 0.05 s more), whatever was moving. Where no worker can be made, or a worker cannot make
  // pictures, it is done on the page's thread, as before.
  $zqScaler__deps: ['$zqCutBands', '$zqServeBands'],
  $zqScaler: {
    worker: null,
    usable: true,
    jobs: {},
    nextId: 1,
    start: function () {
      if (zqScaler.worker || !zqScaler.usable) return zqScaler.worker;
      try {
        var source = '(' + zqServeBands + ')(self, ' + zqCutBands + ');';
        zqScaler.worker = new Worker(URL.createObjectURL(new Blob([source],
                                                                  { type: 'text/javascript' })));
      } catch (e) {
        zqScaler.usable = false;
        return null;
      }
      zqScaler.worker.onmessage = function (e) {
        var job = zqScaler.jobs[e.data.id];
        delete zqScaler.jobs[e.data.id];
        if (!job) return;
        if (e.data.bands === 'unusable') {
          zqScaler.giveUp();
          job.here();
        } else if (e.data.bands) {
          job.resolve(e.data.bands);
        } else {
          job.reject(new Error('the picture cannot be decoded'));
        }
      };
      zqScaler.worker.onerror = function (e) {
        e.preventDefault();
        zqScaler.giveUp();
      };
      return zqScaler.worker;
    },
    // From now on on the page's thread, the pictures waiting for the worker too.
    giveUp: function () {
      zqScaler.usable = false;
      if (zqScaler.worker) zqScaler.worker.terminate();
      zqScaler.worker = null;
      var waiting = zqScaler.jobs;
      zqScaler.jobs = {};
      Object.keys(waiting).forEach(function (id) { waiting[id].here(); });
    },
    // A promise of the bands.
    scale: function (blob, w, h, keep) {
      var here = function () { return zqCutBands(blob, w, h, keep); };
      var worker = zqScaler.start();
      if (!worker) return here();
      return new Promise(function (resolve, reject) {
        var id = zqScaler.nextId++;
        zqScaler.jobs[id] = { resolve: resolve, reject: reject,
                              here: function () { here().then(resolve, reject); } };
        worker.postMessage({ id: id, blob: blob, w: w, h: h, keep: keep });
      });
    },
  },

  zq_web_decode_state: function () {
    return Module.zqDecoding ? Module.zqDecoding.state : 0;
  },

  // The next band into the texture bound now, when it is time for one; 0 when that fails.
  zq_web_decode_upload__deps: ['$GL'],
  zq_web_decode_upload: function () {
    var job = Module.zqDecoding;
    if (!job || job.state !== 2) return 0;
    // A band at a time through the GPU's queue, some frames apart: bands sent faster than the
    // GPU takes them in fill its transfer memory, and the next one then waits for it on the
    // page's main thread (for hundreds of milliseconds on a phone's CPU).
    var now = performance.now();
    if (job.sent !== undefined && now - job.sent < 50) return 1;
    job.sent = now;
    var band = job.bands[job.next];
    try {
      GLctx.texSubImage2D(GLctx.TEXTURE_2D, 0, 0, job.y, GLctx.RGBA, GLctx.UNSIGNED_BYTE, band);
      // Sent to the GPU process now: a screen standing still presents no frame, and without one
      // the bands wait with the page until its transfer memory is full, then all go at once
      // while the page waits for them.
      GLctx.flush();
    } catch (e) {
      job.state = 4;
      return 0;
    }
    job.y += band.height;
    band.close();
    if (++job.next === job.bands.length) {
      job.state = 3;
      // Pictures the browser has made for the game, for the page's tests.
      Module.zqDecoded = (Module.zqDecoded | 0) + 1;
    }
    return 1;
  },

  zq_web_decode_cancel: function () {
    var job = Module.zqDecoding;
    if (job) job.bands.slice(job.next).forEach(function (band) { band.close(); });
    Module.zqDecoding = null;
  },

  // The start screen's backdrop, which the page began decoding while the code compiled
  // (boot.js): 1 while it decodes, 2 once it is decoded, 0 when there is none (any more).
  zq_web_early_state: function () {
    var early = Module.zqEarlyPicture;
    return early && (early.state === 1 || early.state === 2) ? early.state : 0;
  },

  // Puts that picture into the texture bound now when it is the file at `path` scaled to w x h
  // and cut to `keep`, and is decoded: 1 then. Else 0, and the page's picture goes (the game
  // decodes its own); a picture of the file at another place is said on stderr, since the page
  // and the game then place it by different rules.
  zq_web_early_upload__deps: ['$GL'],
  zq_web_early_upload: function (path, w, h, keepX, keepY, keepW, keepH) {
    var early = Module.zqEarlyPicture;
    if (!early || (early.state !== 1 && early.state !== 2)) return 0;
    var bitmap = early.bitmap;
    var file = UTF8ToString(path);
    var k = early.keep;
    var fits = early.path === file && early.w === w && early.h === h && k[0] === keepX &&
      k[1] === keepY && k[2] === keepW && k[3] === keepH;
    early.bitmap = null;
    early.state = 3;
    if (early.path === file && !fits) {
      err('zorna-quiz: the page decoded ' + file + ' at ' + early.w + 'x' + early.h + ' (' + k.join(',') +
          ') but the game draws it at ' + w + 'x' + h + ' (' + [keepX, keepY, keepW, keepH].join(',') +
          '); decoding it again');
    }
    if (!bitmap) return 0;
    var put = 0;
    if (fits) {
      try {
        GLctx.texSubImage2D(GLctx.TEXTURE_2D, 0, 0, 0, GLctx.RGBA, GLctx.UNSIGNED_BYTE, bitmap);
        put = 1;
        // For the page's tests: the start backdrop came from the page.
        Module.zqEarlyTaken = true;
      } catch (e) { /* the game decodes its own */ }
    }
    bitmap.close();
    return put;
  },

  zq_web_first_frame: function () {
    if (Module.zqFirstFrame) return;
    Module.zqFirstFrame = performance.now();
    if (typeof Module.onFirstFrame === 'function') Module.onFirstFrame();
  },
});
