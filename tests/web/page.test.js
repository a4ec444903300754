// Browser tests of the web page: the site that scripts/web.sh builds, served from 127.0.0.1,
// opened in Debian's chromium (headless, WebGL 2 in software through SwiftShader) by
// puppeteer-core (support.js has what the tests share and their settings). Each test opens a
// fresh page, plays input as a person would (keys, mouse drags), and reads the page's console and
// the canvas's pixels. Where the desktop program's pictures are given
// (tests/web/desktop_pictures.py, the same key sequence), the page's are compared with them.
// screens.test.js has the tests at other screen sizes and on a phone.
"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");

const { launch } = require("./browser");
const {
    WIDTH, HEIGHT, FPS_RECT, INFO_RECT, DESKTOP_VIEWPORT, SCREENS, desktopDir, Picture, Page, lit,
    discs, meanDifference, differences, coveredShare, whiteDifferences, litCount, desktop, check,
    pause, startupPicture, useSite,
} = require("./support");

const session = useSite();

// ---------------------------------------------------------------------------------------------
// The tests

const startupLines = [
    "===== Cubesphere =====",
    "        Radius: 1",
    "   Side Length: 1.1547",
    "   Subdivision: 3",
    "    Smoothness: false",
    "Triangle Count: 768",
    "   Index Count: 2304",
    "  Vertex Count: 1536",
    "  Normal Count: 1536",
    "TexCoord Count: 1536",
    "",
    "GLFW window is created: 1500x500 (Framebuffer: 1500x500)",
];

test("the console shows the desktop's start-up lines and no shader log", async () => {
    const page = await Page.open();
    const want = desktopDir
        ? fs.readFileSync(path.join(desktopDir, "console.txt"), "utf8").split("\n").slice(0, 12)
        : startupLines;
    assert.deepEqual(page.lines.slice(0, 12), want);
    assert.match(page.lines[12], /^OpenGL Version: OpenGL ES 3\.0 /);
    assert.match(page.lines[13], /^GLSL Version: OpenGL ES GLSL ES 3\.00 /);
    assert.deepEqual(page.lines.slice(14), [], "nothing else: no shader, program or file log");
    assert.deepEqual(page.errors, []);
    await page.close();
});

test("the canvas is 1500 x 500 and opaque, with the frame rate in its corner", async () => {
    const page = await Page.open();
    const canvas = await page.page.evaluate(() => {
        const c = document.querySelector("canvas");
        const gl = c.getContext("webgl2");
        return { width: c.width, height: c.height, alpha: gl.getContextAttributes().alpha,
                 version: gl.getParameter(gl.VERSION) };
    });
    assert.deepEqual([canvas.width, canvas.height, canvas.alpha], [WIDTH, HEIGHT, false]);
    assert.match(canvas.version, /^WebGL 2\.0/);
    // Opaque: the page's grey does not show through the black the program clears to.
    const first = await page.picture();
    assert.equal(first.at(750, 2), 0x000000);
    // The frame rate, yellow, ending one pixel from the right edge on the first line's
    // baseline; "0.0 FPS" during the first second, the rate itself after it.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    await page.frames(2);
    const later = await page.picture();
    const yellow = [];
    for (let y = FPS_RECT[1]; y < FPS_RECT[3]; ++y)
        for (let x = FPS_RECT[0]; x < FPS_RECT[2]; ++x)
            if (later.at(x, y) === 0xffff00)
                yellow.push(x);
    check(yellow.length > 50 && Math.max(...yellow) <= WIDTH - 2 && Math.max(...yellow) > WIDTH - 12,
          `the frame rate in the top right corner: ${yellow.length} yellow pixels`, { later });
    check(differences(first, later, { rect: FPS_RECT, ignore: [] }) > 0,
          "the frame rate shows after the first second", { first, later });
    await page.close();
});

test("the start-up picture: three discs where the desktop's are, grid and cube map", async (t) => {
    const page = await Page.open();
    const picture = await page.picture();
    await page.close();

    const boxes = discs(picture);
    for (const box of boxes)
        check(box[2] - box[0] > 300 && box[3] - box[1] > 300, `a disc in each third: ${boxes}`,
              { startup: picture });
    // Untextured, the middle and right discs would look like the left one; textured, they do
    // not. The left disc's pixels are the reference for lighting alone.
    const band = (i) => [boxes[i][0], boxes[i][1], boxes[i][2], boxes[i][3]];
    const shifted = (i) => {
        const [x0, y0, x1, y1] = band(i), offset = boxes[0][0] - boxes[i][0];
        const pixels = new Uint32Array(picture.pixels);
        for (let y = y0; y < y1; ++y)
            for (let x = x0; x < x1; ++x)
                pixels[y * WIDTH + x] = picture.at(x + offset, y);
        return new Picture(WIDTH, HEIGHT, pixels);
    };
    for (const i of [1, 2]) {
        const difference = meanDifference(picture, shifted(i), band(i));
        check(difference > 20, `disc ${i} looks like the lit one (mean difference ${difference})`,
              { startup: picture });
    }

    if (!desktopDir)
        return t.skip("no desktop pictures given");
    const want = desktop("startup");
    const wantBoxes = discs(want);
    for (let i = 0; i < 3; ++i) {
        const error = Math.max(...boxes[i].map((v, k) => Math.abs(v - wantBoxes[i][k])));
        t.diagnostic(`disc ${i}: page ${boxes[i]}, desktop ${wantBoxes[i]}, ` +
                     `${meanDifference(picture, want, band(i)).toFixed(2)} a channel apart`);
        check(error <= 3, `disc ${i}: have ${boxes[i]}, desktop ${wantBoxes[i]}`,
              { startup: picture, desktop_startup: want });
        // The grid and the cube map themselves: the same texels under the same lighting.
        const difference = meanDifference(picture, want, band(i));
        check(difference < 2, `disc ${i} differs from the desktop's by ${difference} a channel`,
              { startup: picture, desktop_startup: want });
    }
});

test("keys: D and M cycle as on the desktop, SPACE changes the counts as there", async (t) => {
    const page = await Page.open();
    const pictures = { startup: await page.picture() };
    // The same steps as tests/web/desktop_pictures.py.
    const steps = [["wireframe", "KeyD"], ["points", "KeyD"], ["filled", "KeyD"],
                   ["level4", "Space"], ["reflection", "KeyM"], ["refraction", "KeyM"],
                   ["objectspace", "KeyM"]];
    for (const [name, key] of steps)
        pictures[name] = await page.key(key);
    assert.deepEqual(page.errors, []);
    await page.close();
    if (process.env.CUBESPHERE_SAVE_PICTURES)
        for (const [name, picture] of Object.entries(pictures))
            picture.save("page_" + name);

    const changed = (a, b) => differences(pictures[a], pictures[b], {}) > 1000;
    check(changed("startup", "wireframe") && changed("wireframe", "points") &&
          changed("points", "filled"), "every D changes the picture", pictures);
    check(differences(pictures.startup, pictures.filled, {}) === 0,
          "three D bring the start-up picture back", pictures);
    // M changes the right disc only, and three M bring it back.
    const left = [0, 0, 1000, HEIGHT], right = [1000, 0, WIDTH, HEIGHT];
    for (const [a, b] of [["level4", "reflection"], ["reflection", "refraction"]]) {
        check(differences(pictures[a], pictures[b], { rect: left }) === 0 &&
              differences(pictures[a], pictures[b], { rect: right }) > 1000,
              `M from ${a} to ${b} changes the right disc only`, pictures);
    }
    check(differences(pictures.level4, pictures.objectspace, {}) === 0,
          "three M bring the picture back", pictures);
    // SPACE: the counts change, the hint and the frame rate's place stay.
    check(differences(pictures.filled, pictures.level4, { rect: INFO_RECT }) > 100,
          "SPACE changes the information lines", pictures);

    if (!desktopDir)
        return t.skip("no desktop pictures given");
    // The text is the same font at the same places: the information lines and the hint are
    // the desktop's pixel for pixel (the atlas is all or nothing, so text pixels are white).
    for (const name of ["startup", "level4"]) {
        const want = desktop(name);
        const rects = [INFO_RECT, [0, HEIGHT - 20, 400, HEIGHT]];
        for (const rect of rects) {
            check(whiteDifferences(pictures[name], want, rect) === 0,
                  `${name}: the overlay text in ${rect} differs from the desktop's`,
                  { [name]: pictures[name], ["desktop_" + name]: want });
        }
    }
    for (const name of ["level4", "reflection", "refraction"]) {
        const want = desktop(name);
        for (let i = 0; i < 3; ++i) {
            const rect = [i * 500, 0, i * 500 + 500, HEIGHT];
            const difference = meanDifference(pictures[name], want, rect);
            t.diagnostic(`${name}, third ${i}: ${difference.toFixed(2)} a channel apart`);
            check(difference < 2, `${name}, third ${i}: ${difference} a channel off the desktop`,
                  { [name]: pictures[name], ["desktop_" + name]: want });
        }
    }
    // Wireframe and points: every line and point of the one has one of the other's next to
    // it, the overlay's glyph quads included.
    for (const name of ["wireframe", "points"]) {
        const want = desktop(name);
        const mine = coveredShare(pictures[name], want, 1);
        const desk = coveredShare(want, pictures[name], 1);
        // Measured: over 99.9% both ways; a wireframe without the diagonals covers 76% of the
        // desktop's.
        check(mine.share > 0.99 && desk.share > 0.99,
              `${name}: ${(100 * mine.share).toFixed(1)}% of the page's ${mine.litCount} lit ` +
              `pixels near the desktop's, ${(100 * desk.share).toFixed(1)}% of the desktop's ` +
              `${desk.litCount} near the page's`,
              { [name]: pictures[name], ["desktop_" + name]: want });
        t.diagnostic(`${name}: page ${mine.litCount} lit pixels, ${(100 * mine.share).toFixed(2)}% ` +
                     `near the desktop's; desktop ${desk.litCount}, ` +
                     `${(100 * desk.share).toFixed(2)}% near the page's`);
        const ratio = mine.litCount / desk.litCount;
        check(ratio > 0.97 && ratio < 1.03, `${name}: lit pixels ${mine.litCount} against the ` +
              `desktop's ${desk.litCount}`, { [name]: pictures[name], ["desktop_" + name]: want });
    }
});

test("the grids: the controls and G and H step through every grid and colour the middle " +
     "sphere by cell area, as on the desktop", async (t) => {
    const page = await Page.open();
    const level4 = await page.key("Space");
    assert.deepEqual(await page.explorer(), { grid: "equal-angle", area: "textured" });

    await page.page.click("#controls button:nth-child(4)");
    await page.frames(2);
    const grid = await page.picture();
    const next = (await page.explorer()).grid;
    assert.notEqual(next, "equal-angle");
    const thirds = [0, 1, 2].map((i) => [i * 500, 0, i * 500 + 500, HEIGHT]);
    check(thirds.every((rect) => differences(level4, grid, { rect }) > 1000),
          "the grid's control changes all three spheres", { level4, grid });
    check(differences(level4, grid, { rect: [0, 105, 230, 125] }) > 100,
          "a sixth information line", { level4, grid });

    await page.page.click("#controls button:nth-child(5)");
    await page.frames(2);
    const coloured = await page.picture();
    assert.deepEqual(await page.explorer(), { grid: next, area: "cell area" });
    check(differences(grid, coloured, { rect: thirds[0] }) === 0 &&
          differences(grid, coloured, { rect: thirds[2] }) === 0 &&
          differences(grid, coloured, { rect: thirds[1] }) > 1000,
          "the area's control changes the middle sphere only", { grid, coloured });

    // The keys go on from there: H gives the texture back, G every other grid and the first.
    const textured = await page.key("KeyH");
    assert.equal((await page.explorer()).area, "textured");
    check(differences(grid, textured, {}) === 0, "H: the texture again", { grid, textured });
    const names = ["equal-angle", next];
    let last = textured;
    while (names.length < 20 && names[names.length - 1] !== "equal-angle") {
        last = await page.key("KeyG");
        names.push((await page.explorer()).grid);
    }
    assert.equal(names[names.length - 1], "equal-angle", names.join(", "));
    assert.equal(new Set(names).size, names.length - 1, `each grid once: ${names.join(", ")}`);
    assert.ok(names.length >= 6, `six grids or more: ${names.join(", ")}`);
    check(differences(level4, last, {}) === 0, "the start grid's picture again", { level4, last });
    assert.deepEqual(page.errors, []);
    await page.close();

    if (!desktopDir)
        return t.skip("no desktop pictures given");
    for (const [name, picture] of [["grid", grid], ["coloured", coloured]]) {
        const want = desktop(name);
        check(whiteDifferences(picture, want, [0, 0, 230, 125]) === 0,
              `${name}: the information lines differ from the desktop's`,
              { [name]: picture, ["desktop_" + name]: want });
        for (let i = 0; i < 3; ++i) {
            const difference = meanDifference(picture, want, thirds[i]);
            t.diagnostic(`${name}, third ${i}: ${difference.toFixed(2)} a channel apart`);
            check(difference < 2, `${name}, third ${i}: ${difference} a channel off the desktop`,
                  { [name]: picture, ["desktop_" + name]: want });
        }
    }
});

test("drags: the left button turns the spheres in place, the right one moves the camera",
     async () => {
    const page = await Page.open();
    const startup = await page.picture();
    const before = discs(startup);
    // 90 units to the right turn the spheres by 90 degrees about Y; back again undoes it.
    const turned = await page.drag("left", 700, 250, 90, 0);
    check(differences(startup, turned, {}) > 1000, "a left drag turns the spheres",
          { startup, turned });
    const after = discs(turned);
    check(before.every((b, i) => b.every((v, k) => Math.abs(v - after[i][k]) <= 1)),
          `the discs stay where they were: ${before} / ${after}`, { startup, turned });
    const back = await page.drag("left", 790, 250, -90, 0);
    check(differences(startup, back, {}) === 0, "the drag back restores the picture",
          { startup, back });
    // 5 units down bring the camera 1 nearer: every disc grows.
    const nearer = await page.drag("right", 700, 200, 0, 5);
    const grown = discs(nearer);
    check(grown.every((b, i) => b[3] - b[1] > before[i][3] - before[i][1] + 40),
          `a right drag down brings the camera nearer: ${before} / ${grown}`,
          { startup, nearer });
    assert.deepEqual(page.errors, []);
    await page.close();
});

test("ESC releases the buffers and textures, stops the loop, writes Terminate program",
     async () => {
    const page = await Page.open();
    const live = () => page.page.evaluate(() => ({
        buffers: GL.buffers.filter(Boolean).length,
        textures: GL.textures.filter(Boolean).length,
        vertexArrays: GL.vaos.filter(Boolean).length,
    }));
    const running = await live();
    await page.page.keyboard.press("Escape");
    await page.page.waitForFunction(() => Browser.mainLoop.func === null, { timeout: 10000 });
    const stopped = await live();
    // The sphere's vertex, index and cell-area buffers and its vertex array, the grid and the
    // cube map; the text renderer keeps its own.
    assert.equal(running.buffers - stopped.buffers, 3);
    assert.equal(running.vertexArrays - stopped.vertexArrays, 1);
    assert.equal(running.textures - stopped.textures, 2);
    assert.equal(page.lines[page.lines.length - 1], "Terminate program");
    const frame = await page.frameNumber();
    await pause(300);
    assert.equal(await page.frameNumber(), frame, "no frame after ESC");
    assert.deepEqual(page.errors, []);
    await page.close();
});

test("a missing cube-map face: the desktop's message, and the page runs on", async () => {
    const page = await Page.open({ without: "cubemap3.bmp" });
    const picture = await page.picture();
    assert.ok(page.lines.includes("Failed to open cubemap3.bmp"), page.lines.join("\n"));
    await page.frames(5);  // still drawing
    // The right sphere is drawn untextured: only its highlight shows; the others as ever.
    const full = await Page.open();
    const startup = await full.picture();
    await full.close();
    check(differences(picture, startup, { rect: [0, 0, 1000, HEIGHT] }) === 0,
          "the left and middle discs as at start-up", { picture, startup });
    const right = [1000, 0, WIDTH, HEIGHT];
    check(litCount(picture, right) < litCount(startup, right) / 4,
          "the right disc shows only its highlight", { picture, startup });
    assert.deepEqual(page.errors, []);
    await page.close();
});

// ---------------------------------------------------------------------------------------------
// The page as people use it: keys, a hidden tab, no WebGL 2, loading

test("without its pictures file the page starts as the desktop program does without its pictures",
     async () => {
    const page = new Page(await session.browser.newPage());
    await page.page.setViewport(DESKTOP_VIEWPORT);
    await page.page.setRequestInterception(true);
    page.page.on("request", (request) => request.url().endsWith("/pictures.tar.gz")
        ? request.respond({ status: 404, body: "" }) : request.continue());
    await page.page.goto(session.address);
    await page.page.waitForFunction(() => performance.getEntriesByName("first frame").length,
                                    { timeout: 60000 });
    await page.frames(3);
    await page.measure();
    const picture = await page.picture();
    assert.ok(page.lines.includes("Failed to open cubemap0.bmp"), page.lines.join("\n"));
    // Both textured spheres plain: only the highlight differs from the lit one's shading.
    const startup = await startupPicture();
    for (const third of [1, 2]) {
        const rect = [third * 500, 0, third * 500 + 500, HEIGHT];
        check(litCount(picture, rect) < litCount(startup, rect) / 4,
              `sphere ${third} shows only its highlight`, { picture, startup });
    }
    await page.frames(5);  // still drawing
    await page.close();
});

test("keys: only without Ctrl, Alt or Meta; only the demo's keep the page from scrolling; a " +
     "focused control takes SPACE; Tab goes through the controls and leaves the page", async () => {
    // A short window: the page is taller than it and can scroll.
    const page = await Page.open({ viewport: { width: 1280, height: 400 } });
    const startup = await page.picture();
    for (const modifier of ["Control", "Alt", "Meta"]) {
        await page.page.keyboard.down(modifier);
        await page.page.keyboard.press("KeyD");
        await page.page.keyboard.up(modifier);
        await page.frames(2);
        assert.equal((await page.controls()).drawing, "filled", `${modifier}+D does nothing`);
    }
    check(differences(startup, await page.picture(), {}) === 0, "the picture as at start-up",
          { startup });

    const scrollY = () => page.page.evaluate(() => window.scrollY);
    await page.key("Space");
    assert.equal((await page.controls()).level, "4");
    assert.equal(await scrollY(), 0, "SPACE does not scroll");
    await page.page.keyboard.press("PageDown");
    await page.page.waitForFunction(() => window.scrollY > 0, { timeout: 5000 });
    await page.page.evaluate(() => window.scrollTo(0, 0));

    const focused = () => page.page.evaluate(() =>
        document.activeElement === document.body ? "body"
                                                 : document.activeElement.textContent);
    await page.page.keyboard.press("Tab");
    assert.match(await focused(), /^Level/);
    await page.page.keyboard.press("Space");  // the focused control, once: 4 to 5
    await page.frames(2);
    assert.equal((await page.controls()).level, "5");
    await page.page.keyboard.press("Tab");
    assert.match(await focused(), /^Drawing/);
    await page.page.keyboard.press("Enter");
    await page.frames(2);
    assert.equal((await page.controls()).drawing, "wireframe");
    for (const label of [/^Cube map/, /^Grid/, /^Middle sphere/]) {
        await page.page.keyboard.press("Tab");
        assert.match(await focused(), label);
    }
    await page.page.keyboard.press("Tab");
    assert.equal(await focused(), "body", "the next Tab leaves the page");
    // The controls say what changed to a screen reader.
    assert.equal(await page.page.$eval("#announce", (e) => e.textContent), "Drawing: wireframe");
    assert.deepEqual(page.errors, []);
    await page.close();
});

// The frame rate text as the program holds it: the one "N.N FPS" text in its memory that is
// not the start text. Found once; the same bytes are read from then on.
function fpsReader() {
    let address = -1;
    window.readFps = () => {
        const heap = HEAPU8;
        const text = (at) => {
            let end = at;
            while (heap[end] && end - at < 32)
                ++end;
            return String.fromCharCode(...heap.subarray(at, end));
        };
        if (address < 0) {
            for (let at = 0; at + 4 < heap.length; ++at) {
                const fps = heap[at] === 70 && heap[at + 1] === 80 && heap[at + 2] === 83;
                if (fps && heap[at + 3] === 0) {
                    let start = at - 1;
                    while (start > 0 && heap[start - 1] >= 32 && heap[start - 1] < 127)
                        --start;
                    if (/^\d+\.\d FPS$/.test(text(start)) && text(start) !== "0.0 FPS")
                        address = start;
                }
            }
        }
        return address < 0 ? "" : text(address);
    };
    // The text at each frame, with its number.
    window.fpsLog = [];
    const log = () => {
        window.fpsLog.push([Browser.mainLoop.currentFrameNumber, window.readFps()]);
        requestAnimationFrame(log);
    };
    requestAnimationFrame(log);
}

test("after a hidden tab the frame rate starts a new interval instead of counting the pause",
     async () => {
    const page = await Page.open();
    await pause(1500);
    await page.page.evaluate(fpsReader);
    await page.frames(3);
    const other = await session.browser.newPage();
    await other.bringToFront();  // the page's tab is hidden: no frames
    await page.page.waitForFunction(() => document.visibilityState === "hidden");
    await pause(200);
    // The last frame before the pause, and the rate it showed.
    const frame = await page.frameNumber();
    const shown = await page.page.evaluate(() => window.readFps());
    assert.match(shown, /^\d+\.\d FPS$/);
    await pause(2500);
    assert.equal(await page.frameNumber(), frame, "no frames while hidden");
    await other.close();
    await page.page.bringToFront();
    await page.frames(5);
    const log = await page.page.evaluate(() => window.fpsLog);
    const back = log.filter(([n]) => n > frame).map(([, text]) => text);
    // With the pause counted, the first frame back would show about 60 frames over 3.5 s.
    assert.deepEqual(back.slice(0, 3), [shown, shown, shown],
                     `the text from before stays: ${JSON.stringify(log.slice(-8))}`);
    await page.close();
});

test("without WebGL 2 the page says so", async () => {
    const without = await launch(["--disable-webgl2"]);
    try {
        const page = await without.newPage();
        const lines = [];
        page.on("console", (message) => lines.push(message.text()));
        await page.goto(session.address);
        await page.waitForFunction(
            () => /WebGL 2/.test(document.querySelector("#overlay").textContent),
            { timeout: 60000 });
        const overlay = await page.$eval("#overlay",
                                         (e) => ({ hidden: e.hidden, text: e.textContent }));
        assert.equal(overlay.hidden, false);
        assert.match(overlay.text, /needs WebGL 2/);
        assert.ok(lines.includes("[ERROR] Failed to create GLFW window"), lines.join("\n"));
        assert.equal(await page.$$eval("#controls button", (b) => b.every((e) => e.disabled)),
                     true);
    } finally {
        await without.close();
    }
});

test("loading: under 1 MB on the wire, fetched side by side, with progress shown; the first " +
     "frame on a 10 Mbit/s, 40 ms link", async (t) => {
    const page = await session.browser.newPage();
    await page.setViewport(SCREENS[1].viewport);
    const cdp = await page.createCDPSession();
    await cdp.send("Network.enable");
    await cdp.send("Network.setCacheDisabled", { cacheDisabled: true });
    await cdp.send("Network.emulateNetworkConditions", {
        offline: false, latency: 40, downloadThroughput: 10e6 / 8, uploadThroughput: 10e6 / 8 });
    const requests = new Map();
    let bytes = 0;
    cdp.on("Network.requestWillBeSent", (e) => requests.set(e.requestId, { url: e.request.url,
                                                                             start: e.timestamp }));
    cdp.on("Network.loadingFinished", (e) => {
        bytes += e.encodedDataLength;
        if (requests.has(e.requestId))
            requests.get(e.requestId).end = e.timestamp;
    });
    // The progress bar, seen part way.
    await page.evaluateOnNewDocument(() => {
        window.progressSeen = [];
        const watch = setInterval(() => {
            const bar = document.querySelector("#progress");
            if (bar && !bar.hidden && bar.value > 0 && bar.value < bar.max)
                window.progressSeen.push(document.querySelector("#overlay-text").textContent);
            if (performance.getEntriesByName("first frame").length)
                clearInterval(watch);
        }, 5);
    });
    await page.goto(session.address);
    await page.waitForFunction(() => performance.getEntriesByName("first frame").length,
                               { timeout: 60000 });
    const firstFrame = await page.evaluate(() =>
        performance.getEntriesByName("first frame")[0].startTime);
    await pause(200);
    t.diagnostic(`${bytes} bytes; first frame ${Math.round(firstFrame)} ms after navigation`);
    for (const r of requests.values())
        t.diagnostic(`  ${new URL(r.url).pathname}: ${Math.round(1000 * (r.end - r.start))} ms`);
    assert.ok(bytes < 1000000, `${bytes} bytes on the wire`);
    const named = (name) => [...requests.values()].find((r) => r.url.endsWith(name));
    const wasm = named("/index.wasm"), pictures = named("/pictures.tar.gz");
    assert.ok(wasm && pictures && wasm.start < pictures.end && pictures.start < wasm.end,
              "the program and its pictures are fetched side by side");
    const seen = await page.evaluate(() => window.progressSeen);
    assert.ok(seen.some((text) => /^Loading the demo: \d+ of \d+ kB$/.test(text)),
              `the progress shown while loading: ${seen.slice(0, 3)}`);
    await page.close();
});
