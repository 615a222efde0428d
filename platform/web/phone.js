// A phone browser's rules, on the page's side: one tab of the site owns the counters, a sign in
// the letterbox when a phone is turned sideways, the counters kept as persistent storage once
// the player has played, and a new version offered between games.
'use strict';

window.zqPhone = (function () {
  var LOCK = 'zorna-counters';
  var TAKE_OVER = 'zorna-take-over';  // in sessionStorage: this tab reloaded to play here
  var elsewhere = document.getElementById('elsewhere');
  var playHere = elsewhere.querySelector('button');
  var turn = document.getElementById('turn');
  var safe = document.getElementById('safe');

  function session(op, value) {
    try {
      if (op === 'take') {
        var asked = sessionStorage.getItem(TAKE_OVER) === '1';
        sessionStorage.removeItem(TAKE_OVER);
        return asked;
      }
      sessionStorage.setItem(TAKE_OVER, value);
    } catch (e) {
      // No session storage: a reload to play here then asks like any new tab.
    }
    return false;
  }

  // --- One tab owns the counters ---------------------------------------------------------------
  // The first tab takes the lock and holds it while it is open; another tab says the game is open
  // elsewhere and offers to play here, which takes the lock over. The tab that loses it stops
  // where it is and writes nothing more; to play there again it reloads, so it reads the counters
  // afresh. So every spend lands in the one storage, whichever tab made it.
  var started = false;  // this page's game has read the counters
  var owned = false;
  var lostHook = null;

  function lost() {
    owned = false;
    if (lostHook) lostHook();
    var M = window.Module;
    if (M && typeof M.pauseMainLoop === 'function') M.pauseMainLoop();
    var audio = M && M.SDL2 && M.SDL2.audioContext;
    if (audio && audio.state === 'running') audio.suspend().catch(function () {});
    elsewhere.hidden = false;
  }

  function own(start) {
    return function (lock) {
      if (!lock) {
        elsewhere.hidden = false;
        return null;
      }
      owned = true;
      elsewhere.hidden = true;
      if (!started) {
        started = true;
        start();
      }
      // Held until the page closes or another tab takes it over.
      return new Promise(function () {});
    };
  }

  function ask(start, options) {
    var granted = false;
    var take = own(start);
    navigator.locks.request(LOCK, options, function (lock) {
      granted = !!lock;
      return take(lock);
    }).catch(function (e) {
      if (granted) {
        lost();
      } else if (!started) {
        // The browser would not lock (a sandboxed frame): play as the only tab.
        console.warn('zorna-quiz: cannot tell other tabs apart (' + e + ')');
        take(true);
      }
    });
  }

  // `start` reads the counters and starts the game, once this tab owns them; `onLost` runs when
  // another tab takes them over.
  function whenOwner(start, onLost) {
    lostHook = onLost;
    if (!navigator.locks) {
      owned = started = true;
      start();
      return;
    }
    ask(start, session('take') ? { steal: true } : { ifAvailable: true });
    playHere.addEventListener('click', function () {
      if (owned) return;
      if (started) {
        session('set', '1');
        window.location.reload();
      } else {
        ask(start, { steal: true });
      }
    });
  }

  // --- Turned sideways ---------------------------------------------------------------------------
  // The game stays upright and letterboxed. On a phone-sized screen (its shorter side under
  // 600 CSS px) that leaves a strip too narrow to play comfortably, so a sign in the letterbox on
  // each side asks to turn the phone upright; the game keeps running between them. Tablets and
  // desktop windows play letterboxed without it.
  var shape = null;  // the game's content area, width over height, as the game lays it at start

  function contentShape() {
    var ratio = window.devicePixelRatio || 1;
    var box = safe.getBoundingClientRect();
    var w = Math.floor(box.width * ratio), h = Math.floor(box.height * ratio);
    var pw = Math.max(1, Math.min(w, h)), ph = Math.max(1, Math.max(w, h));
    var cw = 2 * ph > 3 * pw ? 800 : Math.ceil(1200 * pw / ph);
    var ch = 2 * ph < 3 * pw ? 1200 : Math.ceil(800 * ph / pw);
    return cw / ch;
  }

  function fitTurnSign() {
    if (shape === null) shape = contentShape();
    var box = safe.getBoundingClientRect();
    var phoneSized = Math.min(window.screen.width, window.screen.height) < 600;
    var sideways = box.width > box.height;
    var show = phoneSized && sideways;
    turn.hidden = !show;
    if (show) turn.style.setProperty('--game-width', Math.min(box.width, box.height * shape) + 'px');
  }
  window.addEventListener('resize', fitTurnSign);
  window.addEventListener('orientationchange', fitTurnSign);
  fitTurnSign();

  // --- Persistent storage ------------------------------------------------------------------------
  // Once the player has played (their first touch, click or key on the game), ask the browser
  // to keep the counters under storage pressure. Where it refuses, they stay best-effort storage.
  var asked = false;
  function askToPersist() {
    if (asked) return;
    asked = true;
    if (!navigator.storage || typeof navigator.storage.persist !== 'function') return;
    navigator.storage.persist().then(function (granted) {
      if (!granted) {
        console.warn('zorna-quiz: the browser did not grant persistent storage; it may clear ' +
                     'the counters when it runs short of space');
      }
    }, function (e) {
      console.warn('zorna-quiz: could not ask for persistent storage (' + e + ')');
    });
  }
  var canvas = document.getElementById('canvas');
  canvas.addEventListener('pointerup', askToPersist);
  canvas.addEventListener('touchend', askToPersist);
  window.addEventListener('keyup', askToPersist);

  // --- A new version -----------------------------------------------------------------------------
  // When a new build has installed beside the running one, the start screen says so, between
  // games and never during one, with a tap that lets it take over and reloads onto it. The
  // counters are in the browser's storage and stay.
  var update = document.getElementById('update');
  var waiting = null;

  function currentScene() {
    var M = window.Module;
    if (!M || !M.calledRun || typeof M.ccall !== 'function') return '';
    try {
      return JSON.parse(M.ccall('zq_web_probe', 'string', ['string'], [null])).scene || '';
    } catch (e) {
      return '';
    }
  }

  function offerUpdate() {
    update.hidden = !waiting || (started && !owned) || currentScene() !== 'start';
  }

  function newVersionReady(worker) {
    if (waiting) return;
    waiting = worker;
    setInterval(offerUpdate, 250);
    offerUpdate();
  }

  function watchForUpdates() {
    if (!('serviceWorker' in navigator)) return;
    navigator.serviceWorker.ready.then(function (registration) {
      var installed = function (worker) {
        if (worker && navigator.serviceWorker.controller) newVersionReady(worker);
      };
      if (registration.waiting) installed(registration.waiting);
      registration.addEventListener('updatefound', function () {
        var worker = registration.installing;
        if (!worker) return;
        worker.addEventListener('statechange', function () {
          if (worker.state === 'installed') installed(worker);
        });
      });
      // A game left open for long looks again whenever it is shown.
      document.addEventListener('visibilitychange', function () {
        if (!document.hidden) registration.update().catch(function () {});
      });
    });
  }

  update.addEventListener('click', function () {
    if (!waiting) return;
    update.disabled = true;
    navigator.serviceWorker.addEventListener('controllerchange', function () {
      window.location.reload();
    });
    // The counters written last reach the storage first.
    var storage = window.Module && window.Module.zqStorage;
    var tries = 0;
    (function takeOver() {
      if (storage && (storage.busy || storage.again) && ++tries < 40) {
        setTimeout(takeOver, 50);
        return;
      }
      waiting.postMessage('zorna-take-over');
    })();
  });
  watchForUpdates();

  return { whenOwner: whenOwner };
})();
