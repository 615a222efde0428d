// The page side of the browser host (platform/sdl/web_host.cpp), linked into the game's
// JavaScript. Strings cross as arguments, never as code.
mergeInto(LibraryManager.library, {
  // SDL's audio resumes the browser's audio context on the first touch through
  // autoResumeAudioContext, and calls back through dynCall; nothing else asks for them.
  zq_web_keep_audio_helpers__deps: ['$autoResumeAudioContext', '$dynCall'],
  zq_web_keep_audio_helpers: function () {},

  // Mounts the persistent directory and reads it in, once this tab owns the counters (one tab
  // of the site at a time does: platform/web/phone.js). The game starts once the read is done;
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
    var mount = function () {
      // Some web views and locked-down modes have no IndexedDB at all; IDBFS would abort on it.
      var idb = typeof indexedDB !== 'undefined' ? indexedDB : window.indexedDB;
      if (!idb) {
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
      FS.syncfs(true, function (e) {
        if (e) {
          err('zorna-quiz: could not read the browser storage (' + e + '); ' +
              'the counters last until the page closes');
          s.disabled = true;
        }
        s.ready = true;
      });
    };
    if (window.zqPhone) window.zqPhone.whenOwner(mount, function () { s.owner = false; });
    else mount();
  },

  zq_web_storage_ready: function () {
    return Module.zqStorage && Module.zqStorage.ready ? 1 : 0;
  },

  zq_web_sync_storage: function () {
    Module.zqStorage.sync();
  },

  // The part of the page the game may draw on, in CSS pixels: the window inside its safe area
  // (clear of notches and rounded corners), which the page's #safe element spans.
  zq_web_viewport_width: function () {
    var safe = document.getElementById('safe');
    return Math.max(1, Math.round(safe ? safe.getBoundingClientRect().width : window.innerWidth));
  },

  zq_web_viewport_height: function () {
    var safe = document.getElementById('safe');
    return Math.max(1, Math.round(safe ? safe.getBoundingClientRect().height : window.innerHeight));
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

  zq_web_first_frame: function () {
    if (Module.zqFirstFrame) return;
    Module.zqFirstFrame = performance.now();
    if (typeof Module.onFirstFrame === 'function') Module.onFirstFrame();
  },
});
