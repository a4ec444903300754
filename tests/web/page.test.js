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
    pause, startupPicture, useSite, site, SLOW_LINK, PHONE_LINK,
} = require("./support");

const session = useSite();
// The build's pictures, beside the site (make_pictures writes them into <build>/data).
const dataDir = path.join(site, "..", "data");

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

test("the pictures the page's program makes are the build's files, byte for byte", async () => {
    const names = ["grid512.bmp", "cubemap0.bmp", "cubemap1.bmp", "cubemap2.bmp", "cubemap3.bmp",
                   "cubemap4.bmp", "cubemap5.bmp"];
    // made by workers, or, where the page can start none, by the program itself before main
    const cases = [["in workers", null], ["without workers", () => { delete window.Worker; }]];
    for (const [name, first] of cases) {
        const page = new Page(await session.browser.newPage());
        await page.page.setViewport(DESKTOP_VIEWPORT);
        if (first)
            await page.page.evaluateOnNewDocument(first);
        await page.page.goto(session.address);
        await page.page.waitForFunction(() => performance.getEntriesByName("first frame").length,
                                        { timeout: 60000 });
        for (const file of names) {
            const made = Buffer.from(await page.page.evaluate(
                (f) => Array.from(FS.readFile("/" + f)), file));
            const built = fs.readFileSync(path.join(dataDir, file));
            assert.ok(made.equals(built),
                      `${name}, ${file}: ${made.length} bytes made, ${built.length} built`);
        }
        assert.ok(!page.lines.some((line) => /Failed to open/.test(line)), page.lines.join("\n"));
        assert.deepEqual(page.errors, []);
        await page.close();
    }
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
    assert.match(await focused(), /^The planet viewer/, "then the link to the planet's page");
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


// ---------------------------------------------------------------------------------------------
// Loading, and what a page says when it cannot run

// A fresh tab of `browser` on a link, with the requests it makes: url -> {start, end, status}.
async function openOnLink(browser, link, viewport = DESKTOP_VIEWPORT) {
    const page = await browser.newPage();
    await page.setViewport(viewport);
    const cdp = await page.createCDPSession();
    await cdp.send("Network.enable");
    await cdp.send("Network.setCacheDisabled", { cacheDisabled: true });
    if (link)
        await cdp.send("Network.emulateNetworkConditions", link);
    const requests = new Map();
    const byId = new Map();
    const traffic = { bytes: 0, requests };
    cdp.on("Network.requestWillBeSent", (e) => {
        if (!/^(http|file)/.test(e.request.url))
            return;  // blob: and data: URLs made by the page itself
        const entry = { start: e.timestamp };
        byId.set(e.requestId, entry);
        requests.set(new URL(e.request.url).pathname, entry);
    });
    cdp.on("Network.responseReceived", (e) => {
        if (byId.has(e.requestId)) {
            byId.get(e.requestId).status = e.response.status;
            byId.get(e.requestId).encoding = e.response.headers["Content-Encoding"] ||
                                             e.response.headers["content-encoding"];
        }
    });
    cdp.on("Network.loadingFinished", (e) => {
        traffic.bytes += e.encodedDataLength;
        if (byId.has(e.requestId))
            byId.get(e.requestId).end = e.timestamp;
    });
    return { page, cdp, traffic };
}

// Every text the overlay's status region and progress line show, from the start of the page.
function watchOverlay() {
    window.overlaySeen = { status: [], progress: [] };
    document.addEventListener("DOMContentLoaded", () => {
        const status = document.querySelector("#overlay-text");
        const line = document.querySelector("#progress-text");
        window.overlaySeen.status.push(status.textContent);
        new MutationObserver(() => window.overlaySeen.status.push(status.textContent))
            .observe(status, { childList: true, characterData: true, subtree: true });
        new MutationObserver(() => window.overlaySeen.progress.push(line.textContent))
            .observe(line, { childList: true, characterData: true, subtree: true });
    });
}

test("a page that cannot run says why at once, and the message stays", async (t) => {
    const noWebgl2 = await launch(["--disable-webgl2"]);
    // name, the browser, what the page lacks (a request to fail, a script run first, or a
    // file:// address), the message wanted, and whether the program is fetched at all
    // clang-format off
    const cases = [
        { name: "no index.wasm", missing: "/index.wasm", want: /could not be loaded: the server has no index\.wasm \(404\)/, fetched: true },
        { name: "no index.js", missing: "/index.js", want: /could not be loaded: the server has no index\.js/, fetched: true },
        { name: "no WebAssembly", first: () => { delete window.WebAssembly; }, want: /needs WebAssembly/, fetched: false },
        { name: "no WebGL 2", browser: noWebgl2, want: /needs WebGL 2, which this browser does not offer/, fetched: false },
        { name: "opened as a file", file: true, want: /only when a web server sends it.*scripts\/web\.sh/, fetched: false },
    ];
    // clang-format on
    try {
        for (const c of cases) {
            const { page, traffic } = await openOnLink(c.browser || session.browser, PHONE_LINK);
            await page.evaluateOnNewDocument(watchOverlay);
            if (c.first)
                await page.evaluateOnNewDocument(c.first);
            if (c.missing) {
                await page.setRequestInterception(true);
                page.on("request", (request) => new URL(request.url()).pathname === c.missing
                    ? request.respond({ status: 404, body: "" }) : request.continue());
            }
            const started = Date.now();
            await page.goto(c.file ? "file://" + path.join(site, "index.html") : session.address);
            await page.waitForFunction((source) => new RegExp(source).test(
                document.querySelector("#overlay-text").textContent), { timeout: 60000 },
                c.want.source);
            const shownAfter = Date.now() - started;
            // Whatever was still on the way has arrived by now.
            await pause(c.fetched ? 3000 : 1000);
            const overlay = await page.evaluate(() => ({
                hidden: document.querySelector("#overlay").hidden,
                text: document.querySelector("#overlay-text").textContent,
                progress: document.querySelector("#progress").hidden &&
                          document.querySelector("#progress-text").hidden,
                disabled: [...document.querySelectorAll("#controls button")]
                    .every((b) => b.disabled) }));
            assert.equal(overlay.hidden, false, c.name);
            assert.match(overlay.text, c.want, `${c.name}: the message stays`);
            assert.ok(overlay.progress, `${c.name}: the progress is gone`);
            assert.ok(overlay.disabled, `${c.name}: the controls act not`);
            const program = ["/index.wasm", "/index.js"].filter((p) => traffic.requests.has(p));
            if (!c.fetched)
                assert.deepEqual(program, [], `${c.name}: nothing of the program fetched`);
            const seen = await page.evaluate(() => window.overlaySeen);
            if (seen)
                assert.ok(seen.status.length <= 2,
                          `${c.name}: the status region said ${JSON.stringify(seen.status)}`);
            t.diagnostic(`${c.name}: shown after ${shownAfter} ms`);
            await page.close();
        }
    } finally {
        await noWebgl2.close();
    }
});

test("loading: only the program travels, compressed, side by side, with a true progress bar " +
     "and a status region that stays quiet; a repeat visit costs only headers", async (t) => {
    const { page, traffic } = await openOnLink(session.browser, SLOW_LINK, SCREENS[1].viewport);
    await page.evaluateOnNewDocument(watchOverlay);
    await page.goto(session.address);
    await page.waitForFunction(() => performance.getEntriesByName("first frame").length,
                               { timeout: 60000 });
    const firstFrame = await page.evaluate(() =>
        performance.getEntriesByName("first frame")[0].startTime);
    await pause(200);
    t.diagnostic(`${traffic.bytes} bytes; first frame ${Math.round(firstFrame)} ms after navigation`);
    const paths = [...traffic.requests.keys()].sort();
    assert.deepEqual(paths, ["/", "/index.js", "/index.wasm"], "the page and its program only");
    for (const [name, r] of traffic.requests) {
        t.diagnostic(`  ${name}: ${Math.round(1000 * (r.end - r.start))} ms, ${r.encoding}`);
        assert.equal(r.encoding, "br", `${name} is sent precompressed`);
    }
    assert.ok(traffic.bytes < 200000, `${traffic.bytes} bytes on the wire`);
    const wasm = traffic.requests.get("/index.wasm"), script = traffic.requests.get("/index.js");
    assert.ok(wasm.start < script.end && script.start < wasm.end,
              "the program and its script are fetched side by side");
    // The bar counts the program's own bytes against their size, though fewer went on the wire.
    const size = ["index.js", "index.wasm"]
        .reduce((sum, name) => sum + fs.statSync(path.join(site, name)).size, 0);
    const seen = await page.evaluate(() => window.overlaySeen);
    const total = Math.round(size / 1000);
    const counts = seen.progress.map((text) => text.match(/^(\d+) of (\d+) kB$/));
    assert.ok(counts.length > 1 && counts.every(Boolean), `progress: ${seen.progress}`);
    assert.ok(counts.every((m) => Number(m[2]) === total && Number(m[1]) <= total),
              `progress against ${total} kB: ${seen.progress}`);
    assert.equal(Number(counts[counts.length - 1][1]), total, "the bar ends full");
    // The status region says "Loading the demo" and nothing else while the bytes come.
    assert.deepEqual([...new Set(seen.status)], ["Loading the demo"]);

    await page.close();

    // A visit with the browser's cache, then another: the server answers every file with 304.
    const again = await openOnLink(session.browser, null);
    await again.cdp.send("Network.setCacheDisabled", { cacheDisabled: false });
    for (let visit = 0; visit < 2; ++visit) {
        again.traffic.requests.clear();
        await again.page.goto(session.address);
        await again.page.waitForFunction(() => performance.getEntriesByName("first frame").length,
                                         { timeout: 60000 });
    }
    // Headers only: the browser asked with the validators and the server answered 304.
    assert.ok(again.traffic.bytes < 3000, `${again.traffic.bytes} bytes on a repeat visit`);
    assert.deepEqual([...again.traffic.requests.keys()].sort(), ["/", "/index.js", "/index.wasm"]);
    await again.page.close();
});

// ---------------------------------------------------------------------------------------------
// Focus, names, layout

test("a click on the canvas takes the focus back from a control: SPACE is the level's again",
     async () => {
    // the control clicked first, and its place among them
    const cases = [["Grid", 4], ["Drawing", 2]];
    for (const [label, child] of cases) {
        const page = await Page.open();
        await page.page.click(`#controls button:nth-child(${child})`);
        await page.frames(2);
        const before = await page.page.evaluate(() =>
            [...document.querySelectorAll("#controls .value")].map((v) => v.textContent));
        await page.page.mouse.click(page.origin.x + 750, page.origin.y + 250);
        await page.key("Space");
        const after = await page.page.evaluate(() =>
            [...document.querySelectorAll("#controls .value")].map((v) => v.textContent));
        assert.equal(after[0], String(Number(before[0]) + 1), `${label}: SPACE steps the level`);
        assert.deepEqual(after.slice(1), before.slice(1), `${label}: and nothing else`);
        assert.equal(await page.page.evaluate(() => document.activeElement.id), "canvas");
        await page.close();
    }
});

test("a screen reader hears each control's label, value and key as separate words", async () => {
    const page = await Page.open();
    const buttons = (node) => [...(node.role === "button" ? [node.name] : []),
                               ...(node.children || []).flatMap(buttons)];
    const names = async () => buttons(await page.page.accessibility.snapshot())
        .filter((name) => name !== "Start again");
    // clang-format off
    assert.deepEqual(await names(), ["Level: 3 SPACE", "Drawing: filled D",
                                     "Cube map: object space M", "Grid: equal-angle G",
                                     "Middle sphere: textured H"]);
    // clang-format on
    await page.key("KeyD");
    assert.equal((await names())[1], "Drawing: wireframe D");
    await page.close();
});

test("lost and restored twenty times, the GL tables hold what they held after one", async () => {
    const page = await Page.open();
    const cycle = () => page.page.evaluate(async () => {
        const lose = document.querySelector("canvas").getContext("webgl2")
            .getExtension("WEBGL_lose_context");
        const hidden = (value) => new Promise((resolve) => {
            const check = () => document.querySelector("#overlay").hidden === value
                ? resolve() : requestAnimationFrame(check);
            check();
        });
        lose.loseContext();
        await new Promise((resolve) => setTimeout(resolve, 20));
        lose.restoreContext();
        await hidden(true);
    });
    const live = () => page.page.evaluate(() => {
        const count = (table) => table.filter(Boolean).length;
        return { buffers: count(GL.buffers), programs: count(GL.programs),
                 shaders: count(GL.shaders), textures: count(GL.textures),
                 vertexArrays: count(GL.vaos) };
    });
    await cycle();
    await page.frames(2);
    const once = await live();
    for (let i = 0; i < 19; ++i)
        await cycle();
    await page.frames(2);
    assert.deepEqual(await live(), once);
    assert.deepEqual(page.errors, []);
    await page.close();
});
