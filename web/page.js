// The page's side of the web window part (src/window/PlatformWindowWeb.cpp): an emscripten
// JavaScript library (cmake/Web.cmake links it with --js-library) that fits emscripten's GLFW to
// a page as people use one. The program itself is the desktop's: it is told about everything
// below through its own callbacks and the window and framebuffer sizes, as a desktop window
// would tell it.
//
//   - Sizes. The window is the canvas's box in CSS pixels, the framebuffer its device pixels
//     (devicePixelRatio of them per CSS pixel), as GLFW has it on a high-density desktop. Each
//     change goes through the program's framebuffer-size callback.
//   - Input. Pointer events replace GLFW's mouse and touch listeners, with pointer capture, so a
//     drag ends wherever the button or finger is released. One finger turns (the left button),
//     two fingers pinch (the right button: spreading them by 100 CSS pixels brings the camera one
//     unit nearer, as 5 pixels of a right drag down do).
//   - A lost context pauses the loop until the browser gives it back; then the program makes
//     its GL objects again (its restore callback) and the loop goes on.
//   - A hidden tab: when it shows again, the program's frames-resumed callback runs.
//   - The end (ESC): emscripten's glfwTerminate shrinks the canvas to 1 x 1, which would blank
//     the last picture; the page's canvas is taken out of its reach first.
//
// What the page (web/shell.html) sees of it, on Module:
//   Module.onPage(event, detail)   "running", "first frame", "stopped", "context lost",
//                                  "context restored", and "state" with {name, value, text}
//                                  (text: the program's words for the value, or null)
//   Module.pressKey(keyCode)       a key pressed and released, as the keyboard does it
mergeInto(LibraryManager.library, {
  $Page__deps: ['$GLFW', '$Browser', '$GL'],
  $Page: {
    running: false,
    mouseButtons: 0,      // the mouse buttons the program was told are down: 1 left, 2 right
    touches: null,        // pointerId -> {x, y}: the fingers (and pens) on the canvas
    pinch: null,          // {x, y, spread}: where the pinch's virtual cursor started

    tell: function(event, detail) {
      if (Module['onPage']) Module['onPage'](event, detail);
    },

    // Window units are CSS pixels from the canvas's top left corner, y down.
    position: function(event) {
      var box = Module['canvas'].getBoundingClientRect();
      return { x: event.clientX - box.left, y: event.clientY - box.top };
    },

    moveTo: function(x, y) {
      Browser.mouseX = x;
      Browser.mouseY = y;
      if (GLFW.active && GLFW.active.cursorPosFunc)
        {{{ makeDynCall('vidd', 'GLFW.active.cursorPosFunc') }}}(GLFW.active.id, x, y);
    },

    // A press or release of GLFW button 0 (left) or 1 (right) where the cursor is now.
    button: function(button, press) {
      if (GLFW.active && GLFW.active.mouseButtonFunc)
        {{{ makeDynCall('viiii', 'GLFW.active.mouseButtonFunc') }}}(GLFW.active.id, button,
                                                                     press ? 1 : 0, 0);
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
      if (!Page.running || !GLFW.active) return;
      var canvas = Module['canvas'];
      var at = Page.position(event);
      var end = event.type == 'pointerup' || event.type == 'pointercancel' ||
                event.type == 'lostpointercapture';
      if (event.type == 'pointerdown') {
        try {
          canvas.setPointerCapture(event.pointerId);
        } catch (e) {
          // a pointer that is already gone: its up or cancel follows
        }
        event.preventDefault();  // no text selection, no focus change
      }

      if (event.pointerType == 'mouse') {
        if (event.type == 'pointermove') {
          Page.moveTo(at.x, at.y);
          // A button pressed while another is held comes as a move with other buttons; one
          // pressed outside the canvas and moved onto it is not the program's, as on a desktop.
          if (Page.mouseButtons) Page.mouseTo(event.buttons);
          return;
        }
        Browser.mouseX = at.x;
        Browser.mouseY = at.y;
        Page.mouseTo(end && event.type != 'pointerup' ? 0 : event.buttons);
        return;
      }

      var count = Page.touches.size;
      if (event.type == 'pointerdown') {
        if (count >= 2) return;  // a third finger does nothing
        Page.touches.set(event.pointerId, at);
        if (count == 0) {
          Browser.mouseX = at.x;
          Browser.mouseY = at.y;
          Page.button(0, true);
        } else {
          Page.button(0, false);
          Page.pinch = { x: Browser.mouseX, y: Browser.mouseY, spread: Page.spread() };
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
          Browser.mouseX = rest[0].x;
          Browser.mouseY = rest[0].y;
          Page.button(0, true);
        }
      } else {
        Page.button(0, false);
      }
    },

    // The canvas's box in CSS pixels and in device pixels; the program hears of a change through
    // its framebuffer-size callback.
    fit: function(cssWidth, cssHeight, deviceWidth, deviceHeight) {
      var win = GLFW.active, canvas = Module['canvas'];
      if (!Page.running || !win) return;
      var width = Math.round(cssWidth), height = Math.round(cssHeight);
      if (width == win.width && height == win.height && deviceWidth == canvas.width &&
          deviceHeight == canvas.height)
        return;
      canvas.width = deviceWidth;
      canvas.height = deviceHeight;
      win.width = width;
      win.height = height;
      GLFW.onWindowSizeChanged();
      GLFW.onFramebufferSizeChanged();
    },

    // The page's style gives the canvas its box; it is then snapped to whole CSS pixels, and so
    // to whole device pixels at a whole devicePixelRatio: a box a fraction of a pixel off would
    // have the browser stretch the picture to it and blur every edge.
    fitNow: function() {
      var canvas = Module['canvas'], ratio = window.devicePixelRatio || 1;
      canvas.style.width = canvas.style.height = '';
      var box = canvas.getBoundingClientRect();
      var width = Math.max(1, Math.round(box.width)), height = Math.max(1, Math.round(box.height));
      canvas.style.width = width + 'px';
      canvas.style.height = height + 'px';
      Page.fit(width, height, Math.round(width * ratio), Math.round(height * ratio));
    },

    start: function() {
      var canvas = Module['canvas'];
      Page.running = true;
      Page.touches = new Map();  // made here: the library's objects are written out as text
      // GLFW's own mouse and touch listeners: touches never move its cursor, and a release
      // outside the canvas never reaches them. Its wheel listener would only keep the page
      // from scrolling; the program takes no wheel.
      [['mousemove', GLFW.onMousemove], ['mousedown', GLFW.onMouseButtonDown],
       ['mouseup', GLFW.onMouseButtonUp], ['touchmove', GLFW.onMousemove],
       ['touchstart', GLFW.onMouseButtonDown], ['touchend', GLFW.onMouseButtonUp],
       ['touchcancel', GLFW.onMouseButtonUp], ['wheel', GLFW.onMouseWheel],
       ['mousewheel', GLFW.onMouseWheel]].forEach(function(listener) {
        canvas.removeEventListener(listener[0], listener[1], true);
      });
      ['pointerdown', 'pointermove', 'pointerup', 'pointercancel', 'lostpointercapture']
        .forEach(function(type) { canvas.addEventListener(type, Page.onPointer); });

      Page.fitNow();  // before the first frame, so that it is drawn at the page's size
      // The canvas's own box is snapped, so its parent's is watched; in device pixels, so that
      // a change of devicePixelRatio (zoom, another screen) is a resize too.
      var observer = new ResizeObserver(function() { if (Page.running) Page.fitNow(); });
      try {
        observer.observe(canvas.parentElement, { box: 'device-pixel-content-box' });
      } catch (e) {
        observer.observe(canvas.parentElement);
      }

      // Without preventDefault the browser would never give the context back.
      canvas.addEventListener('webglcontextlost', function(event) {
        event.preventDefault();
        if (!Page.running) return;
        Browser.mainLoop.pause();
        Page.tell('context lost');
      });
      canvas.addEventListener('webglcontextrestored', function() {
        if (!Page.running) return;
        // The extensions the GL layer had enabled went with the old context.
        if (GL.currentContext) {
          GL.currentContext.initExtensionsDone = false;
          GL.initExtensions(GL.currentContext);
        }
        _platformContextRestored();
        Browser.mainLoop.resume();
        Page.tell('context restored');
      });
      document.addEventListener('visibilitychange', function() {
        if (Page.running && document.visibilityState == 'visible') _platformFramesResumed();
      });
      Module['pressKey'] = function(keyCode) {
        if (!Page.running) return;
        GLFW.onKeyChanged(keyCode, 1);
        GLFW.onKeyChanged(keyCode, 0);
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

  platformPageStopped__deps: ['$Page'],
  platformPageStopped: function() {
    Page.running = false;
    Module['canvas'] = document.createElement('canvas');
    Page.tell('stopped');
  },

  platformPageState__deps: ['$Page'],
  platformPageState: function(name, value, text) {
    Page.tell('state', { name: UTF8ToString(name), value: value,
                         text: text ? UTF8ToString(text) : null });
  },

  // emscripten's GLFW gives the window size as the framebuffer size; the canvas has device
  // pixels, the window CSS pixels (Page.fit).
  glfwGetFramebufferSize__deps: ['$GLFW'],
  glfwGetFramebufferSize: function(winid, width, height) {
    var win = GLFW.WindowFromId(winid), canvas = Module['canvas'];
    if (width) setValue(width, win ? canvas.width : 0, 'i32');
    if (height) setValue(height, win ? canvas.height : 0, 'i32');
  },
});
