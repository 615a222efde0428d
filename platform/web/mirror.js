// The page's accessible side (platform/sdl/page_mirror.cpp), linked into the game's JavaScript:
// an invisible DOM over the canvas that a screen reader reads and presses, and the phone's share
// sheet. Strings cross as arguments, never as code.
mergeInto(LibraryManager.library, {
  // The mirror: one element per text and button of the screen, laid over where each is drawn,
  // and a polite live region for what happens. The canvas itself is named and left out of the
  // tree. Touches go through the mirror to the canvas as before; a reader's press (a double tap,
  // Enter or Space on a button) asks the game to touch the button's centre.
  $zqMirror: {
    root: null,
    list: null,
    log: null,
    nodes: {},
    scene: null,
    // Where the focus goes once the screen has come in: what came new since it began to change.
    pending: null,
    make: function () {
      var canvas = Module.canvas;
      canvas.setAttribute('aria-label', 'Zorna Velthaven Trivia');
      canvas.setAttribute('aria-hidden', 'true');
      var style = document.createElement('style');
      style.textContent =
        '#zq-mirror{position:fixed;left:0;top:0;width:0;height:0;pointer-events:none;z-index:1}' +
        '#zq-mirror .zq-item{position:absolute;margin:0;padding:0;border:0;background:none;' +
        'color:transparent;font:16px/1 sans-serif;overflow:hidden;white-space:pre-wrap;' +
        'pointer-events:none;-webkit-user-select:none;user-select:none;outline:none}' +
        '#zq-mirror button.zq-item:focus-visible{outline:3px solid #FFD27A;outline-offset:2px}' +
        '#zq-mirror .zq-log{position:absolute;width:1px;height:1px;overflow:hidden;' +
        'clip:rect(0 0 0 0);clip-path:inset(50%);white-space:nowrap}';
      document.head.appendChild(style);
      var root = document.createElement('div');
      root.id = 'zq-mirror';
      var list = document.createElement('div');
      var log = document.createElement('div');
      log.className = 'zq-log';
      log.setAttribute('role', 'log');
      log.setAttribute('aria-live', 'polite');
      log.setAttribute('aria-label', 'What happens in the game');
      root.appendChild(list);
      root.appendChild(log);
      // Enter and Space on one of the mirror's buttons press that button, so the game does not
      // also take them as its own keys; every other key is the game's, wherever the focus is.
      ['keydown', 'keyup', 'keypress'].forEach(function (type) {
        root.addEventListener(type, function (e) {
          var onButton = e.target.closest && e.target.closest('button[data-zq-id]');
          if (onButton && (e.key === 'Enter' || e.key === ' ' || e.key === 'Spacebar')) {
            e.stopPropagation();
          }
        });
      });
      root.addEventListener('click', function (e) {
        var button = e.target.closest && e.target.closest('button[data-zq-id]');
        if (!button || button.getAttribute('aria-disabled') === 'true') return;
        e.preventDefault();
        Module.ccall('zq_web_mirror_press', 'number', ['number'], [Number(button.dataset.zqId)]);
      });
      document.body.appendChild(root);
      zqMirror.root = root;
      zqMirror.list = list;
      zqMirror.log = log;
    },
    element: function (item) {
      var tag = item.role === 'button' ? 'button' : item.role === 'heading' ? 'h1' : 'p';
      var el = document.createElement(tag);
      el.className = 'zq-item';
      if (tag === 'button') {
        el.type = 'button';
        el.dataset.zqId = String(item.id);
      } else {
        el.tabIndex = -1;  // focusable by the page, not in the Tab order
      }
      return el;
    },
    update: function (view) {
      if (!zqMirror.root) zqMirror.make();
      var list = zqMirror.list;
      var box = Module.canvas.getBoundingClientRect();
      var page = view.page;
      var active = document.activeElement;
      var wasFocused = active && list.contains(active) ? active : null;
      var announced = {};
      view.announcements.forEach(function (words) { announced[words] = true; });
      var nodes = {};
      var fresh = [];
      view.items.forEach(function (item, index) {
        var key = item.role + ':' + item.id;
        var el = zqMirror.nodes[key];
        if (!el) {
          el = zqMirror.element(item);
          fresh.push({ el: el, item: item });
        }
        nodes[key] = el;
        if (el.textContent !== item.name) el.textContent = item.name;
        if (item.role === 'button') el.setAttribute('aria-disabled', item.enabled ? 'false' : 'true');
        el.style.left = (box.left + page.left + item.left * page.scale) + 'px';
        el.style.top = (box.top + page.top + item.top * page.scale) + 'px';
        el.style.width = Math.max(1, item.width * page.scale) + 'px';
        el.style.height = Math.max(1, item.height * page.scale) + 'px';
        // In reading order; an element already in place is not moved, so it keeps the focus.
        if (list.children[index] !== el) list.insertBefore(el, list.children[index] || null);
      });
      for (var key in zqMirror.nodes) {
        if (!nodes[key]) zqMirror.nodes[key].remove();
      }
      zqMirror.nodes = nodes;
      var newScene = view.scene !== zqMirror.scene;
      zqMirror.scene = view.scene;
      // A new screen, or the focused thing gone: once the screen has faded in, the reader goes on
      // at the first new title, else the first new thing that is not also being announced, else
      // the first title or thing.
      var lost = wasFocused && !list.contains(wasFocused);
      var untouched = !active || active === document.body;
      if (lost || (newScene && (untouched || wasFocused))) {
        zqMirror.pending = zqMirror.pending || { fresh: [], announced: {} };
      }
      var pending = zqMirror.pending;
      if (pending) {
        pending.fresh = pending.fresh.concat(fresh);
        for (var words in announced) pending.announced[words] = true;
        if (!view.fading) {
          zqMirror.pending = null;
          var shown = pending.fresh.filter(function (f) { return list.contains(f.el); });
          var pick = shown.filter(function (f) { return f.item.role === 'heading'; })[0] ||
            shown.filter(function (f) { return !pending.announced[f.item.name]; })[0];
          var target = pick ? pick.el : list.querySelector('h1') || list.firstElementChild;
          if (target) zqMirror.focusSoon(target);
        }
      }
      zqMirror.announce(view.announcements);
    },
    // The focus goes to `target` once the browser has laid the page out with the new screen's
    // elements: focused at once, they would be laid out inside the game's pass, and the frame it
    // draws would wait for that. A later move of the focus, or the element gone, drops this one.
    focusing: null,
    focusSoon: function (target) {
      zqMirror.focusing = target;
      requestAnimationFrame(function () {
        setTimeout(function () {
          if (zqMirror.focusing !== target) return;
          zqMirror.focusing = null;
          if (zqMirror.list.contains(target)) target.focus({ preventScroll: true });
        }, 0);
      });
    },
    announce: function (lines) {
      var log = zqMirror.log;
      lines.forEach(function (words) {
        var line = document.createElement('p');
        line.textContent = words;
        log.appendChild(line);
      });
      // The region keeps the last few lines, so it never grows with the game.
      while (log.childElementCount > 8) log.firstElementChild.remove();
    },
  },

  zq_web_mirror_update__deps: ['$zqMirror'],
  zq_web_mirror_update: function (json) {
    try {
      zqMirror.update(JSON.parse(UTF8ToString(json)));
    } catch (e) {
      err('zorna-quiz: the accessible mirror could not follow the screen (' + e + ')');
    }
  },

  // Whether the phone's share sheet can take a picture: the Web Share API with files.
  zq_web_can_share_files: function () {
    try {
      if (typeof navigator.share !== 'function' || typeof navigator.canShare !== 'function') return 0;
      var probe = new File([new Uint8Array(0)], 'Screenshot.png', { type: 'image/png' });
      return navigator.canShare({ files: [probe] }) ? 1 : 0;
    } catch (e) {
      return 0;
    }
  },

  // Opens the share sheet with the title (a mail's subject) and text, and with the canvas as it
  // is drawn now as "Screenshot.png" when asked. The picture is copied at once; the sheet opens
  // when it is encoded. A player who closes the sheet has shared nothing, which is no failure.
  zq_web_share: function (title, text, withPicture) {
    var data = { text: UTF8ToString(text) };
    var subject = UTF8ToString(title);
    if (subject) data.title = subject;
    function open() {
      navigator.share(data).catch(function (e) {
        if (e && e.name === 'AbortError') return;
        err('zorna-quiz: could not share (' + e + ')');
      });
    }
    try {
      if (!withPicture) {
        open();
        return 1;
      }
      Module.canvas.toBlob(function (blob) {
        if (blob) {
          data.files = [new File([blob], 'Screenshot.png', { type: 'image/png' })];
        } else {
          err('zorna-quiz: could not take the screenshot; sharing without it');
        }
        open();
      }, 'image/png');
      return 1;
    } catch (e) {
      err('zorna-quiz: could not share (' + e + ')');
      return 0;
    }
  },
});
