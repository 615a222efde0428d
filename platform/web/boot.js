// Starts the game: shows a picture of the start screen with the progress under it, downloads
// what the start screen needs at this screen's image scale (the code, compiled while it comes,
// and the start screen's package), starts the code, and once the first frame shows, the rest
// of the scale's assets. Every file goes into this build's cache as it arrives, so nothing is
// downloaded twice, and then the service worker that keeps the game offline is registered.
// The build puts the list of its files (ZQ_SITE) before this script.
'use strict';

(function () {
  var site = window.ZQ_SITE;
  var canvas = document.getElementById('canvas');
  var poster = document.getElementById('poster');
  var status = document.getElementById('status');
  var bar = document.getElementById('bar');
  var problem = document.getElementById('problem');
  var problemText = document.getElementById('problem-text');
  var retryButton = document.getElementById('retry');
  // A download that brings no byte for this long has stalled.
  var STALL_MS = 8000;

  // The steps of the start, for the browser's performance tools (bench/phone-profile.mjs).
  function mark(name) {
    if (window.performance && performance.mark) performance.mark('zq-' + name);
  }
  mark('boot');

  // "@2x" images when the screen, held upright, shows at least 1.3 device pixels per content
  // unit: the content area is 800 wide on screens taller than 2:3 and 1200 high on wider ones.
  // The game applies the same rule and says so on the console if the two ever disagree.
  function imageScale() {
    var ratio = window.devicePixelRatio || 1;
    var w = Math.floor(window.innerWidth * ratio), h = Math.floor(window.innerHeight * ratio);
    var pw = Math.min(w, h), ph = Math.max(w, h);
    if (pw <= 0) return 1;
    var cw = 2 * ph > 3 * pw ? 800 : Math.ceil(1200 * pw / ph);
    var ch = 2 * ph < 3 * pw ? 1200 : Math.ceil(800 * ph / pw);
    return 10 * pw >= 13 * cw && 10 * ph >= 13 * ch ? 2 : 1;
  }

  var scale = imageScale();
  var packages = site.packages[scale];
  // This build's cache, where the service worker finds what the page already has. Without
  // one (an insecure address, a private window), everything still loads, just not offline.
  var cacheReady = 'caches' in window
    ? caches.open('zorna-' + site.version).catch(function () { return null; })
    : Promise.resolve(null);
  // On a later visit the service worker answers from that cache; the code then comes by its
  // own address, so the browser can use the compiled code it kept from the visit before.
  var worker = 'serviceWorker' in navigator ? navigator.serviceWorker.controller : null;
  function kept(name) {
    if (!worker) return Promise.resolve(false);
    return cacheReady.then(function (cache) { return cache ? cache.match(name) : null; })
      .then(function (hit) { return !!hit; }, function () { return false; });
  }

  // --- The saved counters, read while the code comes. ---

  // The game keeps its counters as files of one folder in the browser storage: a database
  // named after the folder, with one record a file, each indexed by its time (emscripten's
  // IDBFS). The page reads them as soon as this tab owns them (phone.js), so the game finds
  // them read when it starts instead of waiting for the storage behind its own start; its
  // storage mount (zq_web_mount_storage in library.js) takes what was read, or reads the
  // storage itself when it keeps another folder. With no IndexedDB the game says so itself.
  var savedEarly = { dir: '/data', version: 21, store: 'FILE_DATA', read: null, lost: false,
                     taker: null, onLost: null };
  function savedRead(read) {
    mark('saved-read');
    savedEarly.read = read;
    if (savedEarly.taker) savedEarly.taker(read);
  }
  // The database is opened at once, which on a phone takes a while (the browser reads it in
  // from its disk); it is read once this tab owns the counters. Opening it writes no counter.
  var savedOpen = { done: false, db: null, error: null, then: [] };
  function opened(db, error) {
    savedOpen.done = true;
    savedOpen.db = db;
    savedOpen.error = error;
    savedOpen.then.forEach(function (next) { next(); });
  }
  var idb = null;
  try { idb = window.indexedDB || null; } catch (e) { /* none to read */ }
  if (idb) {
    try {
      var opening = idb.open(savedEarly.dir, savedEarly.version);
      // A first visit makes the folder's database as IDBFS makes it.
      opening.onupgradeneeded = function (e) {
        var db = opening.result;
        var files = db.objectStoreNames.contains(savedEarly.store)
          ? e.target.transaction.objectStore(savedEarly.store) : db.createObjectStore(savedEarly.store);
        if (!files.indexNames.contains('timestamp')) files.createIndex('timestamp', 'timestamp', { unique: false });
      };
      opening.onerror = function (e) {
        e.preventDefault();
        opened(null, opening.error);
      };
      opening.onsuccess = function () { opened(opening.result, null); };
    } catch (e) {
      opened(null, e);
    }
  }
  function readSaved() {
    mark('saved-asked');
    if (!idb) {
      savedRead({ none: true });
      return;
    }
    var read = function () {
      if (savedOpen.error) {
        savedRead({ error: savedOpen.error });
        return;
      }
      var db = savedOpen.db;
      try {
        // The files IDBFS reads in: those its time index holds, paths and records alike.
        var transaction = db.transaction([savedEarly.store], 'readonly');
        var index = transaction.objectStore(savedEarly.store).index('timestamp');
        var paths = index.getAllKeys(), records = index.getAll();
        transaction.oncomplete = function () {
          savedRead({ db: db, paths: paths.result, records: records.result });
        };
        transaction.onerror = function (e) {
          e.preventDefault();
          savedRead({ error: transaction.error });
        };
      } catch (e) {
        savedRead({ error: e });
      }
    };
    if (savedOpen.done) read();
    else savedOpen.then.push(read);
  }
  // The game's storage mount: `taker(read)` once this tab owns the counters and the page has
  // read them ({ db, paths, records }, { error }, or { none: true } with no IndexedDB), and
  // `onLost()` when another tab takes them over.
  savedEarly.take = function (taker, onLost) {
    savedEarly.onLost = onLost;
    if (savedEarly.lost) onLost();
    if (savedEarly.read) taker(savedEarly.read);
    else savedEarly.taker = taker;
  };
  function savedLost() {
    savedEarly.lost = true;
    if (savedEarly.onLost) savedEarly.onLost();
  }
  if (window.zqPhone) window.zqPhone.whenOwner(readSaved, savedLost);
  else readSaved();

  function fatal(text) {
    document.getElementById('progress').hidden = false;
    status.hidden = false;
    status.textContent = text;
    problem.hidden = true;
  }

  // --- What is wrong with the downloads, and trying again. ---

  var waiting = [];  // the downloads to start again when the player asks
  function trouble(text, again) {
    waiting.push(again);
    problemText.textContent = text;
    problem.hidden = false;
  }
  retryButton.addEventListener('click', function () {
    problem.hidden = true;
    var again = waiting;
    waiting = [];
    again.forEach(function (start) { start(); });
  });

  // --- The progress, by the bytes the first frame needs. ---

  var progress = {};
  function counted(name, size) {
    progress[name] = { size: size, got: 0 };
  }
  function showProgress() {
    var size = 0, got = 0;
    Object.keys(progress).forEach(function (name) {
      size += progress[name].size;
      got += Math.min(progress[name].got, progress[name].size);
    });
    var share = size ? got / size : 0;
    bar.style.width = (100 * share).toFixed(1) + '%';
    status.textContent = 'Loading\u2026 ' + Math.floor(100 * share) + ' %';
  }

  // Downloads a file of the build, or takes it from the cache, handing its bytes to the sink
  // that `begin` makes for each attempt ({ chunk(bytes), done(), failed() }, and optionally
  // take(response), which gets the network's response first); resolves with the
  // whole file once it is in. A failed or stalled attempt says so and waits for the player.
  function download(name, size, begin) {
    return new Promise(function (resolve) {
      function finish(bytes, sink, fromCache) {
        if (progress[name]) progress[name].got = size;
        showProgress();
        sink.done();
        resolve(bytes);
        if (fromCache) return;
        cacheReady.then(function (cache) {
          if (cache) return cache.put(name, new Response(bytes, { headers: { 'Content-Type': typeOf(name) } }));
        }).catch(function (e) {
          console.warn('zorna-quiz: could not keep ' + name + ' for offline play (' + e + ')');
        });
      }
      function attempt() {
        var sink = begin();
        if (progress[name]) progress[name].got = 0;
        cacheReady.then(function (cache) {
          return cache ? cache.match(name) : null;
        }).catch(function () { return null; }).then(function (hit) {
          if (hit) {
            return hit.arrayBuffer().then(function (bytes) {
              sink.chunk(new Uint8Array(bytes));
              finish(bytes, sink, true);
            });
          }
          return fromNetwork(sink);
        });
      }
      function fromNetwork(sink) {
        var controller = new AbortController();
        var lastByte = Date.now(), stalled = false;
        var watch = setInterval(function () {
          if (Date.now() - lastByte < STALL_MS) return;
          stalled = true;
          controller.abort();
        }, 500);
        var parts = [], got = 0;
        function failed(why) {
          clearInterval(watch);
          sink.failed();
          trouble(stalled ? 'The download has stalled. Check the connection and try again.'
            : 'The download failed' + why + '. Check the connection and try again.', attempt);
        }
        fetch(name, { signal: controller.signal }).then(function (response) {
          if (!response.ok) return failed(' (HTTP ' + response.status + ')');
          // A sink may take the response itself and hand back a copy to read.
          if (sink.take) response = sink.take(response);
          var reader = response.body.getReader();
          function read() {
            return reader.read().then(function (step) {
              if (step.done) {
                clearInterval(watch);
                var bytes = new Uint8Array(got);
                var at = 0;
                parts.forEach(function (part) { bytes.set(part, at); at += part.length; });
                finish(bytes.buffer, sink, false);
                return;
              }
              lastByte = Date.now();
              parts.push(step.value);
              got += step.value.length;
              if (progress[name]) progress[name].got = got;
              showProgress();
              sink.chunk(step.value);
              return read();
            });
          }
          return read();
        }).catch(function () { failed(''); });
      }
      attempt();
    });
  }

  function typeOf(name) {
    var ext = name.slice(name.lastIndexOf('.') + 1);
    return { wasm: 'application/wasm', js: 'text/javascript', jpg: 'image/jpeg' }[ext] ||
      'application/octet-stream';
  }

  var ignore = { chunk: function () {}, done: function () {}, failed: function () {} };
  function quietly() { return ignore; }

  // --- The picture first, then the rest. ---

  var posterShown = download(site.posters[scale], 0, quietly).then(function (bytes) {
    return new Promise(function (resolve) {
      poster.onload = poster.onerror = resolve;
      poster.src = URL.createObjectURL(new Blob([bytes], { type: 'image/jpeg' }));
    });
  });
  // The picture's few kilobytes go first; the rest waits for it a little at most.
  var afterPoster = Promise.race([posterShown,
    new Promise(function (resolve) { setTimeout(resolve, 1000); })]);

  // Writes a package's files under /assets, each a view of the package's bytes; a file the
  // first package held in part is replaced whole.
  function unpack(pkg, bytes) {
    var at = 0;
    pkg.files.forEach(function (file) {
      var full = '/assets/' + file[0];
      var dir = full.slice(0, full.lastIndexOf('/'));
      Module.FS.mkdirTree(dir);
      try { Module.FS.unlink(full); } catch (e) { /* not there yet */ }
      Module.FS.createDataFile(dir, full.slice(dir.length + 1), new Uint8Array(bytes, at, file[1]), true,
        false, true);
      at += file[1];
    });
  }

  counted(site.code.wasm, site.code.wasmSize);
  counted(site.code.js, site.code.jsSize);
  counted(packages.start.name, packages.start.size);
  showProgress();

  // From this build's cache (a later visit, the worker installed) nothing shares a link: the
  // package need not wait for the picture.
  var startPackage = (worker ? cacheReady : afterPoster).then(function () {
    return download(packages.start.name, packages.start.size, quietly);
  });

  // --- The start screen's backdrop, decoded by the browser while the code compiles. ---

  // Where the game draws the start screen's backdrop on this screen, in device pixels, worked
  // out as the game does it: the canvas is the page's safe area times the pixel ratio (SDL
  // keeps the ratio as a float and drops the fraction), the content area is letterboxed into
  // it (contentArea and letterbox, platform/content_area.cpp), the picture covers the content
  // area (addFullScreenImage, scenes/scene_context.cpp), its edges rounded to whole pixels
  // (Renderer::toPixels), and only what the content area shows of it is kept. The game takes
  // the page's picture only when it asks for exactly this one, so a rule changed on one side
  // alone costs the time this saves, never a wrong picture.
  function startBackdropPlace() {
    var safe = document.getElementById('safe');
    var box = safe ? safe.getBoundingClientRect() : { width: window.innerWidth, height: window.innerHeight };
    var ratio = Math.fround(window.devicePixelRatio || 1);
    var W = Math.floor(Math.fround(Math.max(1, Math.round(box.width)) * ratio));
    var H = Math.floor(Math.fround(Math.max(1, Math.round(box.height)) * ratio));
    var pw = Math.min(W, H), ph = Math.max(W, H);
    if (pw <= 0) return null;
    var cw = 2 * ph > 3 * pw ? 800 : Math.floor((1200 * pw + ph - 1) / ph);
    var ch = 2 * ph < 3 * pw ? 1200 : Math.floor((800 * ph + pw - 1) / pw);
    var scale = Math.min(W / cw, H / ch);
    var offX = (W - cw * scale) / 2, offY = (H - ch * scale) / 2;
    var cover = Math.max(cw / 800, ch / 1200);
    var w = 800 * cover, h = 1200 * cover;
    var lround = function (v) { return v < 0 ? -Math.round(-v) : Math.round(v); };
    var left = lround(offX + (cw / 2 - w / 2) * scale), top = lround(offY + (ch / 2 - h / 2) * scale);
    var right = lround(offX + (cw / 2 + w / 2) * scale), bottom = lround(offY + (ch / 2 + h / 2) * scale);
    var clipX = lround(offX), clipY = lround(offY);
    var clipR = clipX + lround(cw * scale), clipB = clipY + lround(ch * scale);
    var x = Math.max(left, clipX), y = Math.max(top, clipY);
    var keepW = Math.min(right, clipR) - x, keepH = Math.min(bottom, clipB) - y;
    if (right <= left || bottom <= top || keepW <= 0 || keepH <= 0) return null;
    return { w: right - left, h: bottom - top, keep: [x - left, y - top, keepW, keepH] };
  }

  // The picture, for the game's first frame (zq_web_early_* in library.js). State: 0 none,
  // 1 decoding, 2 decoded, 3 gone (taken, refused, or failed: the game decodes its own).
  var earlyPicture = { state: 0 };
  // The worker that scales it is started at once, so it is running when the package comes.
  var scaler = null;
  try {
    if (typeof createImageBitmap === 'function') {
      scaler = new Worker(URL.createObjectURL(new Blob(['(' + scaleAndCut + ')(self);'],
        { type: 'text/javascript' })));
    }
  } catch (e) { /* no worker: on this thread */ }
  function decodeStartBackdrop(bytes) {
    mark('start-package-read');
    var place = startBackdropPlace();
    var at = 0, file = null;
    packages.start.files.forEach(function (f) {
      if (!file && /^startBackdrop(@2x)?\.jpg$/.test(f[0])) file = [f[0], at, f[1]];
      if (!file) at += f[1];
    });
    if (!place || !file || typeof createImageBitmap !== 'function') {
      if (scaler) scaler.terminate();
      return;
    }
    earlyPicture.state = 1;
    earlyPicture.path = '/assets/' + file[0];
    earlyPicture.w = place.w;
    earlyPicture.h = place.h;
    earlyPicture.keep = place.keep;
    var gone = function () {
      if (earlyPicture.state === 1) earlyPicture.state = 3;
    };
    var k = place.keep;
    var decoded = function (shown) {
      if (!shown) return gone();
      if (earlyPicture.state !== 1 || shown.width !== k[2] || shown.height !== k[3]) {
        shown.close();
        gone();
        return;
      }
      earlyPicture.bitmap = shown;
      earlyPicture.state = 2;
      mark('start-backdrop-decoded');
    };
    var blob = new Blob([new Uint8Array(bytes, file[1], file[2])], { type: 'image/jpeg' });
    // In a worker of its own: the browser decodes on threads of its own, but scales and cuts
    // the picture on the thread that asked, which would hold the page's (the storage's read and
    // the game's start wait behind it).
    var thread = scaler;
    if (!thread) {
      scaleAndCut(null).run(blob, place.w, place.h, k).then(decoded, gone);
      return;
    }
    thread.onmessage = function (e) {
      thread.terminate();
      decoded(e.data);
    };
    thread.onerror = function () {
      thread.terminate();
      gone();
    };
    thread.postMessage({ blob: blob, w: place.w, h: place.h, keep: k });
  }

  // Decodes a JPEG as the game's pictures made ahead are decoded (no colour profile, the
  // browser's best scaling) and cuts out the part shown. Run in a worker (`scope` its global),
  // it answers each message with the picture, or null; it runs here too (`scope` null).
  function scaleAndCut(scope) {
    var raw = { premultiplyAlpha: 'none', colorSpaceConversion: 'none' };
    function run(blob, w, h, k) {
      var whole = Object.assign({ resizeWidth: w, resizeHeight: h, resizeQuality: 'high' }, raw);
      return createImageBitmap(blob, whole).then(function (scaled) {
        return createImageBitmap(scaled, k[0], k[1], k[2], k[3], raw).finally(function () { scaled.close(); });
      });
    }
    if (scope) {
      scope.onmessage = function (e) {
        var d = e.data;
        run(d.blob, d.w, d.h, d.keep).then(function (shown) { scope.postMessage(shown, [shown]); },
          function () { scope.postMessage(null); });
      };
    }
    return { run: run };
  }
  startPackage.then(decodeStartBackdrop);

  // The code compiles while it downloads, from the download's own response: the browser then
  // keeps the compiled code beside its copy of the file, and a later visit (the service worker
  // answering from that copy) starts from it. An attempt cut short is dropped for the next one;
  // a copy kept from an earlier visit compiles from the cache.
  function instantiateWasm(imports, receive) {
    var compiled = false;
    function received(result) {
      if (compiled) return;
      compiled = true;
      mark('code-compiled');
      receive(result.instance, result.module);
    }
    function compileWhileDownloading() {
      download(site.code.wasm, site.code.wasmSize, function () {
        // Whether the attempt ends with every byte in ('done') or cut short ('failed'): a
        // compile that fails because its download was cut short is no fault of the code.
        var ended = null, error = null, stream = null, taken = false;
        function judge() {
          if (error && ended === 'done') fatal('The game could not start in this browser (' + error + ').');
        }
        function compile(response) {
          WebAssembly.instantiateStreaming(response, imports).then(received, function (e) {
            error = e;
            judge();
          });
        }
        return {
          take: function (response) {
            taken = true;
            var copy = response.clone();
            compile(response);
            return copy;
          },
          // Bytes that came from this build's cache instead: compiled from a stream of them.
          chunk: function (bytes) {
            if (taken) return;
            if (!stream) {
              compile(new Response(new ReadableStream({ start: function (c) { stream = c; } }),
                { headers: { 'Content-Type': 'application/wasm' } }));
            }
            stream.enqueue(bytes);
          },
          done: function () {
            ended = 'done';
            if (stream) stream.close();
            judge();
          },
          failed: function () {
            ended = 'failed';
            if (stream) stream.error(new Error('the download stopped'));
          },
        };
      });
    }
    keptCode.then(function (module) {
      if (module === null) {
        afterPoster.then(compileWhileDownloading);
        return;
      }
      WebAssembly.instantiate(module, imports).then(function (instance) {
        received({ instance: instance, module: module });
      }, compileWhileDownloading);
    }, function () {
      compileWhileDownloading();  // a damaged copy: a download of its own instead
    });
    return {};
  }
  // A copy kept from an earlier visit compiles from the page's start, while the script comes:
  // null when there is none.
  var keptCode = kept(site.code.wasm).then(function (hit) {
    if (!hit) return null;
    progress[site.code.wasm].got = site.code.wasmSize;
    showProgress();
    mark('code-asked');
    return WebAssembly.compileStreaming(fetch(site.code.wasm));
  });
  keptCode.catch(function () { /* taken up when the code asks for it */ });

  var rest = null;
  function loadRest() {
    rest = download(packages.rest.name, packages.rest.size, quietly).then(function (bytes) {
      unpack(packages.rest, bytes);
      Module.zqRestReady = true;
      registerWorker();
    });
  }

  function registerWorker() {
    if (!('serviceWorker' in navigator)) return;
    navigator.serviceWorker.register('sw.js?scale=' + scale).catch(function (e) {
      console.warn('zorna-quiz: the game will not work offline (' + e + ')');
    });
  }

  window.Module = {
    canvas: canvas,
    zqImageScale: scale,
    zqRestReady: false,
    zqEarlyPicture: earlyPicture,
    zqSavedEarly: savedEarly,
    instantiateWasm: instantiateWasm,
    preRun: [function () {
      Module.addRunDependency('zq-start-package');
      startPackage.then(function (bytes) {
        mark('start-package-in');
        unpack(packages.start, bytes);
        mark('start-package-unpacked');
        Module.removeRunDependency('zq-start-package');
      });
    }],
    // The game's console lines, and its diagnostics apart from them.
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
    onRuntimeInitialized: function () { mark('main'); },
    onFirstFrame: function () {
      mark('first-frame');
      // A start backdrop the game did not take (it drew another screen first) goes.
      if (earlyPicture.bitmap) earlyPicture.bitmap.close();
      earlyPicture.bitmap = null;
      earlyPicture.state = 3;
      canvas.classList.remove('waiting');
      poster.hidden = true;
      status.hidden = true;
      document.getElementById('progress').hidden = true;
      if (!rest) loadRest();
    },
    onAbort: function () { fatal('The game stopped. Reload the page to play again.'); },
  };
  canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });
  // The game makes its pictures again when the browser gives the drawing surface back.
  canvas.addEventListener('webglcontextlost', function (e) {
    e.preventDefault();
    fatal('The browser took the game\u2019s drawing surface away. The game goes on when it is back.');
  });
  canvas.addEventListener('webglcontextrestored', function () {
    document.getElementById('progress').hidden = true;
    status.hidden = true;
  });

  // The game's WebGL context, made while the code compiles: the game's own request for a
  // context of this type with these attributes (SDL's, through emscripten) is given this one.
  // The code turns on no extensions by itself (site.cmake); SDL's renderer looks for one, for
  // its blend modes, and it is on from here. A browser test holds these attributes to what the
  // game asks for.
  function makeContextEarly() {
    try {
      var gl = canvas.getContext('webgl', { alpha: false, depth: true, stencil: false, antialias: false });
      if (!gl) return;
      gl.getExtension('EXT_blend_minmax');
      mark('context-made');
    } catch (e) { /* the game makes its own, and says why it cannot */ }
  }

  function runScript(src) {
    mark('script-added');
    var script = document.createElement('script');
    script.src = src;
    script.onload = function () {
      mark('script-run');
      // While the code compiles, on a thread of its own.
      makeContextEarly();
    };
    script.onerror = function () { fatal('Could not start the game. Reload the page to try again.'); };
    document.body.appendChild(script);
  }
  kept(site.code.js).then(function (hit) {
    if (hit) {
      progress[site.code.js].got = site.code.jsSize;
      runScript(site.code.js);
      return;
    }
    afterPoster.then(function () {
      return download(site.code.js, site.code.jsSize, quietly);
    }).then(function (bytes) {
      runScript(URL.createObjectURL(new Blob([bytes], { type: 'text/javascript' })));
    });
  });
})();
