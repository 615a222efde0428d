// Starts the game: picks the images for this screen, preloads them with the fonts and sounds,
// loads the code, and registers the service worker that keeps the game playable offline.
'use strict';

(function () {
  var status = document.getElementById('status');
  var canvas = document.getElementById('canvas');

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

  function fail(text) {
    status.textContent = text;
    status.hidden = false;
  }

  var scale = imageScale();
  window.Module = {
    canvas: canvas,
    zqImageScale: scale,
    // The game's console lines, and its diagnostics apart from them.
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
    onFirstFrame: function () { status.hidden = true; },
    onAbort: function () { fail('The game stopped. Reload the page to play again.'); },
  };
  canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });
  // The game makes its pictures again when the browser gives the drawing surface back.
  canvas.addEventListener('webglcontextlost', function (e) {
    e.preventDefault();
    fail('The browser took the game\u2019s drawing surface away. The game goes on when it is back.');
  });
  canvas.addEventListener('webglcontextrestored', function () { status.hidden = true; });

  function load(src) {
    var script = document.createElement('script');
    script.src = src;
    script.async = false;  // in order: the assets hook into the code's start-up
    script.onerror = function () { fail('Could not load the game. Check the connection and reload.'); };
    document.body.appendChild(script);
  }
  load('assets-' + scale + 'x.js');
  load('zorna.js');

  if ('serviceWorker' in navigator) {
    navigator.serviceWorker.register('sw.js').catch(function (e) {
      console.warn('zorna-quiz: the game will not work offline (' + e + ')');
    });
  }
})();
