// The page's side of the browser edition (linked in front of the game's JavaScript): the save
// folder over IndexedDB, the Java side's stand-in, the strip of notes for the parent, the back
// button, full screen and landscape, the canvas' pixel ratio and the page's states.

// ---- the strip below the picture ----------------------------------------------------------
// The stand-in banner (with ?ads=on), or a note for the parent for a few seconds. Showing or
// hiding it resizes the stage, so it never covers the picture.
Module.lumoStrip = (function () {
  var el = function () { return document.getElementById('strip'); };
  var banner = false;
  var timer = 0;
  var update = function (text) {
    el().textContent = text;
    el().classList.toggle('shown', text !== '');
    window.dispatchEvent(new Event('resize'));
  };
  return {
    banner: function (shown) {
      banner = shown;
      if (!timer) update(shown ? 'banner ad' : '');
    },
    note: function (text, seconds) {
      clearTimeout(timer);
      update(text);
      timer = setTimeout(function () {
        timer = 0;
        update(banner ? 'banner ad' : '');
      }, seconds * 1000);
    },
  };
})();

// ---- save folder ---------------------------------------------------------------------------
// IDBFS keeps the folder's files in IndexedDB; a sync stores all changed files in one
// IndexedDB transaction, so what the browser keeps is always a whole committed save.
Module.lumoStorage = {
  persistent: false,
  busy: false,
  again: false,
  failed: false,
  mount: function (path) {
    var dir = path.replace(/\/$/, '');
    var self = this;
    var start = function () {
      Module._lumo_start(1024, 680);
    };
    var refused = function (why) {
      console.log('lumo: the browser refuses storage (' + why + '); the game plays on, saving ' +
                  'in memory until the page closes');
      Module.lumoStorageNote = true;  // told to the parent once the game shows
    };
    try {
      FS.mkdir(dir);
      if (typeof indexedDB === 'undefined' || !indexedDB) throw new Error('no IndexedDB');
      FS.mount(IDBFS, {}, dir);
    } catch (e) {
      refused(e && e.message ? e.message : e);
      start();
      return;
    }
    FS.syncfs(true, function (err) {
      if (err) {
        refused(err && err.message ? err.message : err);
      } else {
        self.persistent = true;
      }
      start();
    });
  },
  // Stores the folder; a sync asked for while one runs follows it.
  sync: function () {
    if (!this.persistent) return;
    if (this.busy) {
      this.again = true;
      return;
    }
    var self = this;
    this.busy = true;
    FS.syncfs(false, function (err) {
      self.busy = false;
      if (err && !self.failed) {
        self.failed = true;
        console.log('lumo: the browser refused to store the saves (' +
                    (err && err.message ? err.message : err) + '); they last until the page closes');
      }
      if (self.again) {
        self.again = false;
        self.sync();
      }
    });
  },
};

// ---- the Java side -------------------------------------------------------------------------
// Families get no pretend ads: every request is answered, the banner, interstitials, "common"
// and more-games pages show nothing, and the rewarded video is a short wait with a balloon.
// With ?ads=on in the address the stand-ins come back for tests: the banner in the strip, pages
// over the picture that close themselves (or on a tap, Esc or back), a video that plays 3 s.
// The video is ready 3 s after start and after each play; its callbacks are queued for the game.
Module.lumoAds = /[?&]ads=on(&|$)/.test(location.search);
Module.lumoJava = (function () {
  var kVideoSeconds = 3;
  var kPageSeconds = 3;
  var video = 'loading';
  var pageTimer = 0;
  var pageEl = function () { return document.getElementById('page'); };
  var waitEl = function () { return document.getElementById('wait'); };
  var load = function () {
    video = 'loading';
    setTimeout(function () {
      video = 'ready';
      Module._lumo_reward_ready();
    }, kVideoSeconds * 1000);
  };
  var shownEl = function () {
    if (pageEl().classList.contains('shown')) return pageEl();
    if (waitEl().classList.contains('shown')) return waitEl();
    return null;
  };
  var closePage = function () {
    var el = shownEl();
    if (!el) return false;
    clearTimeout(pageTimer);
    el.classList.remove('shown');
    if (video === 'playing') {
      Module._lumo_reward_closed();
      load();
    }
    return true;
  };
  var showPage = function (el, text, seconds) {
    if (text !== null) el.textContent = text;
    el.classList.add('shown');
    clearTimeout(pageTimer);
    pageTimer = setTimeout(closePage, seconds * 1000);
  };
  var pages = {
    showChartBoostJNI: 'interstitial ad',
    showAdmobInterstitialAdJNI: 'interstitial ad',
    showCommon: '"common" page',
    onCommon: '"common" page',
    onMore: 'more games',
  };
  var quiet = { sharePrintScreen: 1, sendEmailPrintScreen: 1 };
  return {
    start: function () {
      load();
      [pageEl(), waitEl()].forEach(function (el) {
        el.addEventListener('pointerdown', function (e) {
          e.preventDefault();
          if (video !== 'playing') closePage();
        });
      });
    },
    closePage: closePage,
    // One request of the game; true when the Java side has that method.
    call: function (method) {
      if (method === 'showAdmobJNI' || method === 'hideAdmobJNI') {
        if (Module.lumoAds) Module.lumoStrip.banner(method === 'showAdmobJNI');
      } else if (pages[method]) {
        if (Module.lumoAds) showPage(pageEl(), pages[method] + ' - tap to close', kPageSeconds);
      } else if (method === 'showExit') {
        showPage(pageEl(), 'leave the park? close the tab to leave - tap to close', kPageSeconds);
      } else if (method === 'showRewardVideoJNI') {
        // Like the ad network, a request while no video is loaded shows nothing.
        if (video === 'ready') {
          video = 'playing';
          if (Module.lumoAds) showPage(pageEl(), 'rewarded video playing...', kVideoSeconds);
          else showPage(waitEl(), null, kVideoSeconds);
        }
      } else if (method === 'savePrintScreen') {
        Module.lumoStrip.note('Photo saved', 4);
      } else if (!quiet[method]) {
        return false;
      }
      return true;
    },
  };
})();

// ---- the screen ----------------------------------------------------------------------------
// The canvas' buffer is its CSS size times this: the screen's pixel ratio, but never more than
// two buffer pixels per picture pixel (the art's finest), and one on the software renderer
// (no WebGL), which draws every pixel itself.
Module.lumoWebGL = (function () {
  try {
    return !!document.createElement('canvas').getContext('webgl');
  } catch (e) {
    return false;
  }
})();
Module.lumoPixelRatio = function () {
  var dpr = window.devicePixelRatio || 1;
  if (!Module.lumoWebGL) return 1;
  var r = Module.canvas.getBoundingClientRect();
  var scale = Math.min(r.width / 1024, r.height / 680);
  return scale > 0 ? Math.max(1, Math.min(dpr, 2 / scale)) : dpr;
};

// A phone (a touch screen) held upright: the turn-the-phone picture over the dimmed game, which
// waits in the background until the phone is turned. The first touch asks for full screen and
// a landscape lock; a browser that refuses either leaves the picture to ask.
Module.lumoScreen = (function () {
  var touch = function () {
    return navigator.maxTouchPoints > 0 || 'ontouchstart' in window;
  };
  var upright = function () {
    return touch() && window.innerHeight > window.innerWidth;
  };
  var held = false;
  var update = function () {
    var on = upright();
    document.getElementById('turn').classList.toggle('shown', on);
    if (on !== held) {
      held = on;
      Module._lumo_hold(on ? 1 : 0);
    }
  };
  var firstTouch = function () {
    window.removeEventListener('pointerdown', firstTouch, true);
    if (!touch()) return;
    var el = document.documentElement;
    var quiet = function () {};
    var lock = function () {
      if (screen.orientation && screen.orientation.lock)
        return screen.orientation.lock('landscape').catch(quiet);
    };
    Module.lumoFullscreenAsked = true;
    if (el.requestFullscreen && !document.fullscreenElement) {
      el.requestFullscreen({ navigationUI: 'hide' }).then(lock, quiet);
    } else {
      lock();
    }
  };
  return {
    start: function () {
      window.addEventListener('resize', update);
      window.addEventListener('orientationchange', update);
      window.addEventListener('pointerdown', firstTouch, true);
      update();
    },
    isHeld: function () { return held; },
  };
})();

// ---- the page ------------------------------------------------------------------------------
Module.lumoReady = function () {
  var canvas = Module.canvas;
  document.getElementById('loading').classList.remove('shown');
  // From now on the canvas takes the stage's size; SDL follows it on every resize.
  canvas.style.width = '';
  canvas.style.height = '';
  document.body.classList.add('running');
  window.dispatchEvent(new Event('resize'));
  Module.lumoJava.start();
  Module.lumoScreen.start();
  if (Module.lumoStorageNote) Module.lumoStrip.note('This browser keeps no saves: coins and trophies last until the page closes', 8);
  // Esc closes a page before the game sees it (the game acts on the key's release).
  var escClosed = false;
  window.addEventListener('keydown', function (e) {
    if (e.key === 'Escape' && Module.lumoJava.closePage()) escClosed = true;
    if (e.key === 'Escape' && escClosed) e.stopImmediatePropagation();
  }, true);
  window.addEventListener('keyup', function (e) {
    if (e.key !== 'Escape' || !escClosed) return;
    escClosed = false;
    e.stopImmediatePropagation();
  }, true);
  // The browser's back button is the back key: the page keeps one entry of its own to go back to.
  history.pushState({ lumo: 1 }, '');
  window.addEventListener('popstate', function () {
    history.pushState({ lumo: 1 }, '');
    if (!Module.lumoJava.closePage()) Module._lumo_back();
  });
  // The last word before the page goes: store the saves (the game's own sync runs after every
  // save; this catches screenshots and anything later).
  window.addEventListener('pagehide', function () { Module.lumoStorage.sync(); });
  Module.lumoLoadMs = performance.now();
  document.body.dataset.state = 'running';
};

Module.lumoEnded = function () {
  Module.lumoFail('The game has ended.', null);
  document.body.dataset.state = 'ended';
};
