// How a page of the site loads its program, the same on the demo's page (web/shell.html) and the
// planet viewer's (web/planet.html): cmake/Web.cmake writes this file into each page where
// {{{ LOADER }}} stands, before the page's own script, without its comment lines (they are for
// its readers; the browser needs none of them), so no string here may span lines.
//
// It sets up window.Module (keeping what was put there before: the browser tests set some of
// it), checks that the page can run here (served, not opened as a file; WebAssembly; WebGL 2)
// before a byte of the program is fetched, fetches the program with a progress bar, shows the
// failures, which stay, and the states of the program the pages share (a lost context, the end).
// The page's own markup gives it, by id: the canvas "canvas"; the overlay "overlay" with its
// status "overlay-text", "progress" and "progress-text"; the notice "stopped" with its button
// "restart"; the template "program", where emscripten writes the program's script tag; the
// program's size in data-program-bytes on <html> (web/finish.js). The page then calls
//
//   loadProgram({ name, buttons, onPage })
//     name     the program in the page's words, starting a sentence: "The demo"
//     buttons  the page's controls, enabled while the program runs
//     onPage   the page's handler of what the program tells it (Module.onPage, web/page.js),
//              called after the loader's own
//
// which returns null when the page cannot run here (the overlay says why), or the program's
// parts as they come: { script, compiled }, promises of the script's object URL and of the
// compiled WebAssembly.Module. The script goes into the page once it has arrived, which is
// always after the code that called loadProgram has set up the rest of Module.
var Module = window.Module || {};
Module.canvas = document.getElementById("canvas");
// The right button drags; the browser's menu would take the mouse away.
Module.canvas.addEventListener("contextmenu", function (event) { event.preventDefault(); });

function loadProgram(page) {
  "use strict";

  const programBytes = Number(document.documentElement.dataset.programBytes) || 1;
  const overlay = document.getElementById("overlay");
  const overlayText = document.getElementById("overlay-text");
  const progress = document.getElementById("progress");
  const progressText = document.getElementById("progress-text");
  let running = false;
  let failure = "";  // the first failure's message, which nothing later replaces

  function say(text) {
    if (overlayText.textContent !== text)
      overlayText.textContent = text;
  }
  function enable(enabled) {
    for (const button of page.buttons)
      button.disabled = !enabled;
  }
  function failed(text) {
    if (failure)
      return;
    failure = text;
    progress.hidden = progressText.hidden = true;
    say(text);
    overlay.hidden = false;
    enable(false);
  }

  document.getElementById("restart").addEventListener("click", function () {
    location.reload();
  });

  Module.onPage = function (event, detail) {
    switch (event) {
      case "running":
        running = true;
        enable(true);
        break;
      case "first frame":
      case "context restored":
        overlay.hidden = true;
        break;
      case "context lost":
        progress.hidden = progressText.hidden = true;
        say("The browser has taken the graphics context away. The picture comes back, as " +
            "it was, once the browser gives it back.");
        overlay.hidden = false;
        break;
      case "stopped":
        running = false;
        enable(false);
        document.getElementById("stopped").hidden = false;
        break;
    }
    page.onPage(event, detail);
  };

  // main returned without starting its loop: the window, that is the WebGL 2 context, could
  // not be made.
  Module.postRun = [function () {
    if (!running)
      failed(page.name + " could not start; the browser's console tells why.");
  }];
  Module.onAbort = function () {
    failed(page.name + " could not be loaded; the browser's console tells why.");
  };

  // The WebGL 2 probe is the canvas's own context, asked for as the program's window asks for
  // it (emscripten's GLFW with the hints of src/window/PlatformWindowWeb.cpp: no alpha, depth,
  // stencil, no multisampling), so that the program's window takes this context and the browser
  // makes one, not two.
  function webgl2() {
    return Module.canvas.getContext("webgl2", { alpha: false, antialias: false, depth: true,
                                                stencil: true }) !== null;
  }
  if (location.protocol === "file:") {
    failed("This page runs only when a web server sends it (browsers load no WebAssembly " +
           "from a file). Serve its folder, for instance with scripts/web.sh, or " +
           "python3 -m http.server in it, and open the address it prints.");
  } else if (typeof WebAssembly !== "object") {
    failed("This page needs WebAssembly, which this browser does not offer or has turned off.");
  } else if (!webgl2()) {
    failed("This page needs WebGL 2, which this browser does not offer or has turned off.");
  }
  if (failure)
    return null;

  // The program's script and its WebAssembly, fetched side by side and counted for the progress
  // bar in their own bytes, decoded, whatever the encoding on the wire, against their size. The
  // bar is drawn at most once a frame; its figures are not spoken.
  let loaded = 0, drawn = false;
  function showProgress() {
    drawn = false;
    if (failure)
      return;
    progress.max = programBytes;
    progress.value = Math.min(loaded, programBytes);
    progressText.textContent = Math.round(loaded / 1000) + " of " +
                               Math.round(programBytes / 1000) + " kB";
  }
  showProgress();
  async function download(url) {
    const response = await fetch(url);
    if (!response.ok)
      throw new Error(`the server has no ${url} (${response.status})`);
    const reader = response.body.getReader();
    const chunks = [];
    for (;;) {
      const { done, value } = await reader.read();
      if (done)
        break;
      chunks.push(value);
      loaded += value.length;
      if (!drawn) {
        drawn = true;
        requestAnimationFrame(showProgress);
      }
    }
    return new Blob(chunks);
  }
  function loadFailed(error) {
    console.error(error);
    failed(page.name + " could not be loaded: " + error.message + ".");
  }
  const scriptName = document.getElementById("program").content.querySelector("script")
                         .getAttribute("src");
  const script = download(scriptName).then(function (body) {
    return URL.createObjectURL(new Blob([body], { type: "text/javascript" }));
  });
  const compiled = download(scriptName.replace(/\.js$/, ".wasm")).then(function (body) {
    return body.arrayBuffer();
  }).then(function (bytes) {
    return WebAssembly.compile(bytes);
  });
  script.catch(loadFailed);
  compiled.catch(loadFailed);
  Module.instantiateWasm = function (imports, receive) {
    compiled.then(function (module) {
      return WebAssembly.instantiate(module, imports).then(function (instance) {
        receive(instance, module);
      });
    }).catch(loadFailed);
    return {};
  };
  // A promise's callbacks run after the code that made it: the page's settings of Module made
  // after loadProgram returns (preRun, onRuntimeInitialized) are in place when the script runs.
  script.then(function (url) {
    const element = document.createElement("script");
    element.src = url;
    document.body.append(element);
  }, function () {});
  return { script: script, compiled: compiled };
}

// Keys reach the program only from here: emscripten's GLFW listens on the window too, and this
// listener, registered first, keeps every key from it. The page's keys (`keys`: the DOM's
// keyCode to GLFW's key) reach the program only without Ctrl, Alt or Meta, and only they keep
// the page from scrolling; every other key (Tab among them) is the page's. A focused button
// takes SPACE and Enter itself. A held key repeats (GLFW_REPEAT, 2) where `repeats` says so,
// else only its first press counts. The pointer reaches the program through web/page.js's
// pointer listeners: GLFW's own listeners on the canvas never hear of `pointerTypes`, which
// these, on the window in the capture phase, stop before they reach the canvas.
function routeInput(keys, repeats, isRunning, pointerTypes) {
  function onKey(event) {
    event.stopImmediatePropagation();
    if (!isRunning() || event.type === "keypress")
      return;
    const own = keys.has(event.keyCode) && !event.ctrlKey && !event.altKey && !event.metaKey;
    const activates = event.target instanceof HTMLButtonElement &&
                      (event.keyCode === 32 || event.keyCode === 13);
    if (!own || activates)
      return;
    event.preventDefault();
    if (event.type === "keyup")
      Module.pressKey(keys.get(event.keyCode), 0);
    else if (!event.repeat || repeats)
      Module.pressKey(keys.get(event.keyCode), event.repeat ? 2 : 1);
  }
  for (const type of ["keydown", "keyup", "keypress"])
    window.addEventListener(type, onKey, true);
  for (const type of pointerTypes) {
    window.addEventListener(type, function (event) {
      if (event.target === Module.canvas)
        event.stopPropagation();
    }, { capture: true, passive: true });
  }
}
