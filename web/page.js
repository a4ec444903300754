// The page's side of the web window part (src/window/PlatformWindowWeb.cpp): an emscripten
// JavaScript library (cmake/Web.cmake links it with --js-library) that tells the program about
// the page through the functions the program exports (platformResize, platformCursor,
// platformButton, platformKey, platformContextLost, platformContextRestored,
// platformFramesResumed), as a desktop window would tell it through GLFW's callbacks. It uses
// nothing of emscripten's GLFW emulation: GLFW only makes the context; the page keeps its mouse,
// touch and wheel listeners from the canvas's events, and its key listener from the keys
// (web/shell.html).
//
//   - Sizes. The window is the canvas's box in CSS pixels (whole ones: web/shell.html snaps
//     the box), the framebuffer its device pixels as the browser lays them out
//     (ResizeObserver's devicePixelContentBoxSize, so that each canvas pixel is one screen pixel
//     at any devicePixelRatio: 1.25, 1.5, 2.625 as well as 2 or 3).
//   - Input. Pointer events, with pointer capture, so a drag ends wherever the button or finger
//     is released. One finger turns (the left button), two fingers pinch (the right button:
//     spreading them by 100 CSS pixels brings the camera one unit nearer, as 5 pixels of a right
//     drag down do).
//   - A lost context: the program deletes its names and its frames stop; given back, the
//     program makes its GL objects again and the frames go on.
//   - A hidden tab: when it shows again, the program's frames-resumed callback runs.
//   - The end (ESC): emscripten's glfwTerminate shrinks Module.canvas to 1 x 1, which would
//     blank the last picture; the page's canvas is taken out of its reach first.
//
// What the page (web/loader.js, then the page's own handler) sees of it, on Module:
//   Module.onPage(event, detail)   "running", "first frame", "stopped", "context lost",
//                                  "context restored", "state" with {name, value, text}
//                                  (text: the program's words for the value, or null), and
//                                  "info" with the overlay's lines, for a canvas taller than
//                                  wide, where the page shows them
//   Module.pressKey(key, action)   a GLFW key code pressed (1) or released (0)
mergeInto(LibraryManager.library, {
  $Page: {
    running: false,
    canvas: null,
    cursor: null,         // {x, y}: where the program was last told the cursor is
    mouseButtons: 0,      // the mouse buttons the program was told are down: 1 left, 2 right
    touches: null,        // pointerId -> {x, y}: the fingers (and pens) on the canvas
    pinch: null,          // {x, y, spread}: where the pinch's virtual cursor started
    deviceBox: null,      // the canvas's devicePixelContentBoxSize as last reported

    tell: function(event, detail) {
      if (Module['onPage']) Module['onPage'](event, detail);
    },

    // Window units are CSS pixels from the canvas's top left corner, y down.
    position: function(event) {
      var box = Page.canvas.getBoundingClientRect();
      return { x: event.clientX - box.left, y: event.clientY - box.top };
    },

    moveTo: function(x, y) {
      Page.cursor = { x: x, y: y };
      _platformCursor(x, y);
    },

    // A press or release of GLFW button 0 (left) or 1 (right) where the cursor is now.
    button: function(button, press) {
      _platformButton(button, press ? 1 : 0);
    },

    // The mouse's left and right buttons as `buttons` (the DOM's bits: 1 left, 2 right) has them.
    mouseTo: function(buttons) {
      for (var bit = 1, button = 0; bit <= 2; bit <<= 1, ++button) {
        if ((buttons & bit) != (Page.mouseButtons & bit)) {
          Page.mouseButtons ^= bit;
          Page.button(button, (buttons & bit) != 0);
        }
      }
    },

    spread: function() {
      var points = Array.from(Page.touches.values());
      return Math.hypot(points[0].x - points[1].x, points[0].y - points[1].y);
    },

    onPointer: function(event) {
      if (!Page.running) return;
      var at = Page.position(event);
      var end = event.type == 'pointerup' || event.type == 'pointercancel' ||
                event.type == 'lostpointercapture';
      if (event.type == 'pointerdown') {
        try {
          Page.canvas.setPointerCapture(event.pointerId);
        } catch (e) {
          // a pointer that is already gone: its up or cancel follows
        }
        // No text selection; the focus goes to the canvas, whose keys are the program's, as
        // the canvas's own focus would without the default prevented.
        event.preventDefault();
        Page.canvas.focus({ preventScroll: true });
      }

      if (event.pointerType == 'mouse') {
        if (event.type == 'pointermove') {
          Page.moveTo(at.x, at.y);
          // A button pressed while another is held comes as a move with other buttons; one
          // pressed outside the canvas and moved onto it is not the program's, as on a desktop.
          if (Page.mouseButtons) Page.mouseTo(event.buttons);
          return;
        }
        Page.moveTo(at.x, at.y);
        Page.mouseTo(end && event.type != 'pointerup' ? 0 : event.buttons);
        return;
      }

      var count = Page.touches.size;
      if (event.type == 'pointerdown') {
        if (count >= 2) return;  // a third finger does nothing
        Page.touches.set(event.pointerId, at);
        if (count == 0) {
          Page.moveTo(at.x, at.y);
          Page.button(0, true);
        } else {
          Page.button(0, false);
          Page.pinch = { x: Page.cursor.x, y: Page.cursor.y, spread: Page.spread() };
          Page.button(1, true);
        }
        return;
      }
      if (!Page.touches.has(event.pointerId)) return;
      if (!end) {
        Page.touches.set(event.pointerId, at);
        if (Page.pinch)
          Page.moveTo(Page.pinch.x, Page.pinch.y + (Page.spread() - Page.pinch.spread) * 0.05);
        else
          Page.moveTo(at.x, at.y);
        return;
      }
      Page.touches.delete(event.pointerId);
      if (Page.pinch) {
        Page.button(1, false);
        Page.pinch = null;
        // The finger left on the canvas turns again from where it is.
        var rest = Array.from(Page.touches.values());
        if (rest.length == 1) {
          Page.moveTo(rest[0].x, rest[0].y);
          Page.button(0, true);
        }
      } else {
        // The browser sends moves once a frame and may send a lift before the last one: the
        // drag ends where the finger was lifted, as a mouse's does.
        if (event.type == 'pointerup') Page.moveTo(at.x, at.y);
        Page.button(0, false);
      }
    },

    // The canvas's box: CSS pixels for the window, rounded, and the device pixels it covers,
    // which become the backing store, so the browser never rescales the picture.
    fit: function(cssWidth, cssHeight, deviceWidth, deviceHeight) {
      if (!Page.running) return;
      var width = Math.max(1, Math.round(cssWidth)), height = Math.max(1, Math.round(cssHeight));
      deviceWidth = Math.max(1, deviceWidth);
      deviceHeight = Math.max(1, deviceHeight);
      if (Page.canvas.width != deviceWidth) Page.canvas.width = deviceWidth;
      if (Page.canvas.height != deviceHeight) Page.canvas.height = deviceHeight;
      _platformResize(width, height, deviceWidth, deviceHeight);
    },

    // The canvas's box now, with the device pixels the browser last reported for it. Without
    // devicePixelContentBoxSize (Safari before 16.4), or where it is not the device's (chromium
    // under device emulation reports the CSS box there), the CSS box times the ratio: the
    // device-pixel box differs from that by the snapping of its edges, at most a pixel.
    refit: function() {
      var box = Page.canvas.getBoundingClientRect(), ratio = window.devicePixelRatio || 1;
      var width = Math.round(box.width * ratio), height = Math.round(box.height * ratio);
      var device = Page.deviceBox;
      if (device && Math.abs(device.inlineSize - box.width * ratio) <= 1 &&
          Math.abs(device.blockSize - box.height * ratio) <= 1) {
        width = device.inlineSize;
        height = device.blockSize;
      }
      Page.fit(box.width, box.height, width, height);
    },

    // One observer for the CSS box, one for the device pixels: either may change alone (a
    // fraction of a CSS pixel, a new devicePixelRatio).
    observe: function() {
      var canvas = Page.canvas;
      var css = new ResizeObserver(function() { Page.refit(); });
      css.observe(canvas);
      var device = new ResizeObserver(function(entries) {
        var entry = entries[entries.length - 1];
        Page.deviceBox = entry.devicePixelContentBoxSize ? entry.devicePixelContentBoxSize[0]
                                                         : null;
        Page.refit();
      });
      try {
        device.observe(canvas, { box: 'device-pixel-content-box' });
      } catch (e) {
        // the CSS box times the ratio
      }
      return [css, device];
    },

    start: function() {
      var canvas = Page.canvas = Module['canvas'];
      Page.running = true;
      Page.touches = new Map();  // made here: the library's objects are written out as text
      Page.cursor = { x: 0, y: 0 };
      ['pointerdown', 'pointermove', 'pointerup', 'pointercancel', 'lostpointercapture']
        .forEach(function(type) { canvas.addEventListener(type, Page.onPointer); });
      // The first observation comes before the next frame is drawn, so that frame has the
      // page's size.
      Page.observers = Page.observe();

      // Without preventDefault the browser would never give the context back.
      canvas.addEventListener('webglcontextlost', function(event) {
        event.preventDefault();
        if (!Page.running) return;
        _platformContextLost();
        Page.tell('context lost');
      });
      canvas.addEventListener('webglcontextrestored', function() {
        if (!Page.running) return;
        _platformContextRestored();
        Page.tell('context restored');
      });
      document.addEventListener('visibilitychange', function() {
        if (Page.running && document.visibilityState == 'visible') _platformFramesResumed();
      });
      Module['pressKey'] = function(key, action) {
        if (Page.running) _platformKey(key, action);
      };
      Page.tell('running');
    },
  },

  platformPageRunning__deps: ['$Page'],
  platformPageRunning: function() {
    Page.start();
  },

  platformPageFirstFrame__deps: ['$Page'],
  platformPageFirstFrame: function() {
    performance.mark('first frame');
    Page.tell('first frame');
  },

  // The canvas keeps its picture, at its size; the page's style goes on sizing its box, so it
  // follows the window as any picture does.
  platformPageStopped__deps: ['$Page'],
  platformPageStopped: function() {
    Page.running = false;
    if (Page.observers) Page.observers.forEach(function(o) { o.disconnect(); });
    Module['canvas'] = document.createElement('canvas');
    Page.tell('stopped');
  },

  platformPageState__deps: ['$Page'],
  platformPageState: function(name, value, text) {
    Page.tell('state', { name: UTF8ToString(name), value: value,
                         text: text ? UTF8ToString(text) : null });
  },

  platformPageInfo__deps: ['$Page'],
  platformPageInfo: function(text) {
    Page.tell('info', UTF8ToString(text));
  },
});
