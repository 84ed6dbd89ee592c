// The page's side of the browser edition (linked in front of the game's JavaScript): the save
// folder over IndexedDB, the Java side's stand-in, the back button and the page's states.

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
// Banner below the picture; pages over it that close themselves (or on a tap, Esc or back);
// a rewarded video that loads in 3 s and plays 3 s, its callbacks queued for the game.
Module.lumoJava = (function () {
  var kVideoSeconds = 3;
  var kPageSeconds = 3;
  var video = 'loading';
  var pageTimer = 0;
  var pageEl = function () { return document.getElementById('page'); };
  var relayout = function () { window.dispatchEvent(new Event('resize')); };
  var load = function () {
    video = 'loading';
    setTimeout(function () {
      video = 'ready';
      Module._lumo_reward_ready();
    }, kVideoSeconds * 1000);
  };
  var closePage = function () {
    var el = pageEl();
    if (!el.classList.contains('shown')) return false;
    clearTimeout(pageTimer);
    el.classList.remove('shown');
    if (video === 'playing') {
      Module._lumo_reward_closed();
      load();
    }
    return true;
  };
  var showPage = function (text, seconds) {
    var el = pageEl();
    el.textContent = text;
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
    showExit: 'leave the park? close the tab to leave',
  };
  var quiet = { savePrintScreen: 1, sharePrintScreen: 1, sendEmailPrintScreen: 1 };
  var banner = function (shown) {
    document.getElementById('banner').classList.toggle('shown', shown);
    relayout();
  };
  return {
    start: function () {
      load();
      pageEl().addEventListener('pointerdown', function (e) {
        e.preventDefault();
        if (video !== 'playing') closePage();
      });
    },
    closePage: closePage,
    // One request of the game; true when the Java side has that method.
    call: function (method) {
      if (method === 'showAdmobJNI') banner(true);
      else if (method === 'hideAdmobJNI') banner(false);
      else if (pages[method]) showPage(pages[method] + ' - tap to close', kPageSeconds);
      else if (method === 'showRewardVideoJNI') {
        // Like the ad network, a request while no video is loaded shows nothing.
        if (video === 'ready') {
          video = 'playing';
          showPage('rewarded video playing...', kVideoSeconds);
        }
      } else if (!quiet[method]) return false;
      return true;
    },
  };
})();

// ---- the page ------------------------------------------------------------------------------
Module.lumoReady = function () {
  var canvas = Module.canvas;
  document.getElementById('status').style.display = 'none';
  // From now on the canvas takes the stage's size; SDL follows it on every resize.
  canvas.style.width = '';
  canvas.style.height = '';
  document.body.classList.add('running');
  window.dispatchEvent(new Event('resize'));
  Module.lumoJava.start();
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
  var status = document.getElementById('status');
  status.textContent = 'the game has ended; reload the page to play again';
  status.style.display = 'flex';
  document.body.dataset.state = 'ended';
};
