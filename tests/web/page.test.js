// Browser tests of the web page: the site that scripts/web.sh builds, served from 127.0.0.1 by
// this file, opened in Debian's chromium (headless, WebGL 2 in software through SwiftShader) by
// puppeteer-core. Each test opens a fresh page, plays input as a person would (keys, mouse
// drags), and reads the page's console and the canvas's pixels. Where the desktop program's
// pictures are given (tests/web/desktop_pictures.py, the same key sequence), the page's are
// compared with them.
//
// Settings, environment variables:
//   CUBESPHERE_SITE              the site folder (default: build/web/site)
//   CUBESPHERE_DESKTOP_PICTURES  the desktop's pictures; without it those comparisons are skipped
//   CUBESPHERE_CHROMIUM          the browser (default: chromium, or chromium-browser, on PATH)
//   CUBESPHERE_ARTIFACTS         where pictures of failed checks go (default: a temporary folder)
//   CUBESPHERE_SAVE_PICTURES     when set, the key test saves every picture it took there too
//
// Pictures are arrays of 0xRRGGBB, rows top first; rectangles are [x0, y0, x1, y1), ends
// excluded, in canvas pixels.
"use strict";

const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { PNG } = require("pngjs");

const { serve, launch } = require("./browser");

const root = path.resolve(__dirname, "..", "..");
const site = path.resolve(process.env.CUBESPHERE_SITE || path.join(root, "build", "web", "site"));
const desktopDir = process.env.CUBESPHERE_DESKTOP_PICTURES || "";
const artifacts =
    process.env.CUBESPHERE_ARTIFACTS || fs.mkdtempSync(path.join(os.tmpdir(), "cubesphere-web-"));

const WIDTH = 1500, HEIGHT = 500;
const FPS_RECT = [WIDTH - 130, 0, WIDTH, 23];  // the frame rate changes from picture to picture
const INFO_RECT = [0, 0, 230, 105];            // the five information lines

// ---------------------------------------------------------------------------------------------
// Pictures

// `scale`: device pixels to a CSS pixel, the program's window unit.
class Picture {
    constructor(width, height, pixels, scale = 1) {
        this.width = width;
        this.height = height;
        this.pixels = pixels;
        this.scale = scale;
    }

    static fromPng(buffer, scale = 1) {
        const png = PNG.sync.read(buffer);
        const pixels = new Uint32Array(png.width * png.height);
        for (let i = 0; i < pixels.length; ++i)
            pixels[i] = (png.data[4 * i] << 16) | (png.data[4 * i + 1] << 8) | png.data[4 * i + 2];
        return new Picture(png.width, png.height, pixels, scale);
    }

    // The frame rate's corner, which changes from picture to picture.
    fpsRect() {
        return [this.width - 130 * this.scale, 0, this.width, 23 * this.scale];
    }

    // The picture box-filtered to width x height.
    scaledTo(width, height) {
        const pixels = new Uint32Array(width * height);
        const sx = this.width / width, sy = this.height / height;
        for (let y = 0; y < height; ++y) {
            for (let x = 0; x < width; ++x) {
                const x0 = Math.floor(x * sx), x1 = Math.max(x0 + 1, Math.floor((x + 1) * sx));
                const y0 = Math.floor(y * sy), y1 = Math.max(y0 + 1, Math.floor((y + 1) * sy));
                const sum = [0, 0, 0];
                for (let v = y0; v < y1; ++v)
                    for (let u = x0; u < x1; ++u)
                        channels(this.at(u, v)).forEach((c, i) => { sum[i] += c; });
                const n = (x1 - x0) * (y1 - y0);
                pixels[y * width + x] = (Math.round(sum[0] / n) << 16) |
                                        (Math.round(sum[1] / n) << 8) | Math.round(sum[2] / n);
            }
        }
        return new Picture(width, height, pixels, this.scale * width / this.width);
    }

    static read(file) {
        return Picture.fromPng(fs.readFileSync(file));
    }

    at(x, y) {
        return this.pixels[y * this.width + x];
    }

    save(name) {
        const png = new PNG({ width: this.width, height: this.height });
        for (let i = 0; i < this.pixels.length; ++i) {
            png.data[4 * i] = this.pixels[i] >> 16;
            png.data[4 * i + 1] = (this.pixels[i] >> 8) & 255;
            png.data[4 * i + 2] = this.pixels[i] & 255;
            png.data[4 * i + 3] = 255;
        }
        fs.mkdirSync(artifacts, { recursive: true });
        const file = path.join(artifacts, name.replace(/[^A-Za-z0-9]+/g, "_") + ".png");
        fs.writeFileSync(file, PNG.sync.write(png));
        return file;
    }
}

function channels(p) {
    return [p >> 16, (p >> 8) & 255, p & 255];
}

function lit(p) {
    return Math.max(...channels(p)) > 24;
}

function inside(rect, x, y) {
    return x >= rect[0] && x < rect[2] && y >= rect[1] && y < rect[3];
}

// The bounding box of the lit pixels in each third of the picture, the overlay's text left out:
// one disc per third at start-up.
function discs(picture) {
    const ignore = [INFO_RECT, FPS_RECT, [0, HEIGHT - 20, 400, HEIGHT]];
    const boxes = [];
    for (let third = 0; third < 3; ++third) {
        const box = [Infinity, Infinity, -Infinity, -Infinity];
        for (let y = 0; y < picture.height; ++y) {
            for (let x = third * 500; x < third * 500 + 500; ++x) {
                if (!lit(picture.at(x, y)) || ignore.some((r) => inside(r, x, y)))
                    continue;
                box[0] = Math.min(box[0], x);
                box[1] = Math.min(box[1], y);
                box[2] = Math.max(box[2], x + 1);
                box[3] = Math.max(box[3], y + 1);
            }
        }
        boxes.push(box);
    }
    return boxes;
}

// Mean difference per channel between two pictures inside a rectangle.
function meanDifference(a, b, rect) {
    let sum = 0, count = 0;
    for (let y = rect[1]; y < rect[3]; ++y) {
        for (let x = rect[0]; x < rect[2]; ++x) {
            const p = channels(a.at(x, y)), q = channels(b.at(x, y));
            sum += Math.abs(p[0] - q[0]) + Math.abs(p[1] - q[1]) + Math.abs(p[2] - q[2]);
            count += 3;
        }
    }
    return sum / count;
}

// Pixels that differ by more than `tolerance` in a channel, outside the ignored rectangles.
function differences(a, b, { rect = [0, 0, a.width, a.height], ignore = [a.fpsRect()],
                             tolerance = 0 }) {
    let count = 0;
    for (let y = rect[1]; y < rect[3]; ++y) {
        for (let x = rect[0]; x < rect[2]; ++x) {
            if (ignore.some((r) => inside(r, x, y)))
                continue;
            const p = channels(a.at(x, y)), q = channels(b.at(x, y));
            if (p.some((v, i) => Math.abs(v - q[i]) > tolerance))
                ++count;
        }
    }
    return count;
}

// Of the lit pixels of `a`, the share that has a lit pixel of `b` at most `reach` pixels away:
// how well the lines and points of one picture are covered by those of the other, when two
// rasterisers may put a line's pixel one step to either side.
function coveredShare(a, b, reach, rect = [0, 0, WIDTH, HEIGHT]) {
    let litCount = 0, covered = 0;
    for (let y = rect[1]; y < rect[3]; ++y) {
        for (let x = rect[0]; x < rect[2]; ++x) {
            if (inside(FPS_RECT, x, y) || !lit(a.at(x, y)))
                continue;
            ++litCount;
            search: for (let dy = -reach; dy <= reach; ++dy) {
                for (let dx = -reach; dx <= reach; ++dx) {
                    const u = x + dx, v = y + dy;
                    if (u >= 0 && v >= 0 && u < WIDTH && v < HEIGHT && lit(b.at(u, v))) {
                        ++covered;
                        break search;
                    }
                }
            }
        }
    }
    return { litCount, share: litCount ? covered / litCount : 1 };
}

// Pixels that are white (the colour of the information lines) in one picture and not the other.
function whiteDifferences(a, b, rect) {
    let count = 0;
    for (let y = rect[1]; y < rect[3]; ++y)
        for (let x = rect[0]; x < rect[2]; ++x)
            count += (a.at(x, y) === 0xffffff) !== (b.at(x, y) === 0xffffff) ? 1 : 0;
    return count;
}

function litCount(picture, rect) {
    let count = 0;
    for (let y = rect[1]; y < rect[3]; ++y)
        for (let x = rect[0]; x < rect[2]; ++x)
            count += lit(picture.at(x, y)) ? 1 : 0;
    return count;
}

function desktop(name) {
    return Picture.read(path.join(desktopDir, name + ".png"));
}

// ---------------------------------------------------------------------------------------------
// One page

let server, browser, address;

before(async () => {
    assert.ok(fs.existsSync(path.join(site, "index.html")),
              `no page in ${site}: run scripts/web.sh build first`);
    server = await serve(site);
    address = `http://127.0.0.1:${server.address().port}/`;
    browser = await launch();
});

after(async () => {
    if (browser)
        await browser.close();
    if (server)
        server.close();
});

// The viewport that makes the canvas the desktop window's 1500 x 500 CSS pixels: the page pads it
// by 16 pixels on each side, and this height leaves the canvas its full width.
const DESKTOP_VIEWPORT = { width: WIDTH + 32, height: HEIGHT + 260 };

// The screens a page is seen on; the phone is touch only, at three device pixels to a CSS pixel.
const SCREENS = [
    { name: "1920 x 1080", viewport: { width: 1920, height: 1080 } },
    { name: "1280 x 720", viewport: { width: 1280, height: 720 } },
    { name: "phone", touch: true,
      viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true } },
];

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// One page of the site with the program running in it. `without` names a picture file that is
// taken out of the program's file system before it starts; `viewport` is puppeteer's.
class Page {
    static async open({ without, viewport = DESKTOP_VIEWPORT, on = browser } = {}) {
        const page = new Page(await on.newPage());
        await page.page.setViewport(viewport);
        if (without) {
            await page.page.evaluateOnNewDocument((name) => {
                window.Module = { onRuntimeInitialized: () => FS.unlink("/" + name) };
            }, without);
        }
        await page.page.goto(address);
        await page.page.waitForFunction(() => performance.getEntriesByName("first frame").length,
                                        { timeout: 60000 });
        await page.frames(2);
        await page.measure();
        return page;
    }

    constructor(page) {
        this.page = page;
        this.lines = [];
        this.errors = [];
        page.on("console", (message) => this.lines.push(message.text()));
        page.on("pageerror", (error) => this.errors.push(String(error)));
    }

    // Where the canvas is, in CSS pixels, and how many device pixels it has.
    async measure() {
        const box = await (await this.page.$("canvas")).boundingBox();
        this.origin = { x: box.x, y: box.y };
        this.box = box;
        this.scale = await this.page.evaluate(() => window.devicePixelRatio);
    }

    frameNumber() {
        return this.page.evaluate(() =>
            typeof Browser === "undefined" ? -1 : Browser.mainLoop.currentFrameNumber);
    }

    // Waits until `count` more frames have been drawn.
    async frames(count) {
        const start = await this.frameNumber();
        await this.page.waitForFunction(
            (first, n) => typeof Browser !== "undefined" &&
                          Browser.mainLoop.currentFrameNumber >= first + n,
            { timeout: 60000 }, start, count);
    }

    // The canvas's picture in device pixels.
    async picture() {
        const buffer = await this.page.screenshot({
            clip: { x: this.box.x, y: this.box.y, width: this.box.width, height: this.box.height } });
        return Picture.fromPng(buffer, this.scale);
    }

    // A key as a person presses it, then the picture once the program has drawn it.
    async key(name) {
        await this.page.keyboard.press(name);
        await this.frames(2);
        return this.picture();
    }

    // A drag with the left or right button by (dx, dy) from the canvas point (x, y), in steps.
    async drag(button, x, y, dx, dy) {
        const mouse = this.page.mouse;
        await mouse.move(this.origin.x + x, this.origin.y + y);
        await mouse.down({ button });
        await mouse.move(this.origin.x + x + dx, this.origin.y + y + dy, { steps: 10 });
        await mouse.up({ button });
        await this.frames(2);
        return this.picture();
    }

    // Fingers on the canvas: `steps` lists, for each step, the canvas points of the fingers
    // down (CSS pixels); all are lifted after the last.
    async touch(steps) {
        this.cdp = this.cdp || await this.page.createCDPSession();
        const points = (step) => step.map(([x, y], id) => ({ x: this.origin.x + x,
                                                              y: this.origin.y + y, id }));
        let down = 0;
        for (const step of steps) {
            const type = step.length > down ? "touchStart" : "touchMove";
            await this.cdp.send("Input.dispatchTouchEvent", { type, touchPoints: points(step) });
            down = step.length;
        }
        await this.cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
        await this.frames(2);
        return this.picture();
    }

    // What the page's controls show: { level, drawing, cubemap }.
    controls() {
        return this.page.evaluate(() => {
            const values = [...document.querySelectorAll("#controls .value")];
            const [level, drawing, cubemap] = values.map((v) => v.textContent);
            return { level, drawing, cubemap };
        });
    }

    async close() {
        await this.page.close();
    }
}

// Writes the pictures of a failed check next to each other and names them in the message.
function check(ok, message, pictures = {}) {
    if (ok)
        return;
    const files = Object.entries(pictures).map(([name, picture]) => picture.save(name));
    assert.fail(message + (files.length ? "\n  pictures: " + files.join(", ") : ""));
}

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
    // The sphere's vertex and index buffers and its vertex array, the grid and the cube map;
    // the text renderer keeps its own.
    assert.equal(running.buffers - stopped.buffers, 2);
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
// The page as people use it: screens, touch, keys, a lost context, a hidden tab, no WebGL 2

let reference;  // the start-up picture at 1500 x 500
async function startupPicture() {
    if (!reference) {
        const page = await Page.open();
        reference = await page.picture();
        await page.close();
    }
    return reference;
}

// Of the yellow pixels in the frame rate's corner, the share that is the text's yellow itself:
// glyphs drawn at the device's pixels have no blurred edges.
function yellowPurity(picture) {
    const [x0, y0, x1, y1] = picture.fpsRect();
    let yellowish = 0, pure = 0;
    for (let y = y0; y < y1; ++y) {
        for (let x = x0; x < x1; ++x) {
            const [r, g, b] = channels(picture.at(x, y));
            if (r > 60 && g > 60 && b < Math.min(r, g) / 2) {
                ++yellowish;
                pure += picture.at(x, y) === 0xffff00 ? 1 : 0;
            }
        }
    }
    return { yellowish, share: yellowish ? pure / yellowish : 0 };
}

for (const screen of SCREENS) {
    test(`${screen.name}: the canvas fills the width at 3 : 1 in device pixels, the picture and ` +
         `the overlay follow, the text is sharp`, async (t) => {
        const page = await Page.open({ viewport: screen.viewport });
        const layout = await page.page.evaluate(() => {
            const canvas = document.querySelector("canvas");
            const style = getComputedStyle(document.body);
            return { scrollWidth: document.scrollingElement.scrollWidth, innerWidth, innerHeight,
                     padding: parseFloat(style.paddingLeft) + parseFloat(style.paddingRight),
                     width: canvas.width, height: canvas.height,
                     controls: document.querySelector("#controls").getBoundingClientRect().bottom };
        });
        const box = page.box;
        assert.ok(layout.scrollWidth <= layout.innerWidth,
                  `no horizontal scroll: the page is ${layout.scrollWidth} wide`);
        assert.ok(Math.abs(box.width - (layout.innerWidth - layout.padding)) < 1,
                  `the canvas fills the width: ${box.width} of ${layout.innerWidth}`);
        assert.ok(Math.abs(box.width / box.height - 3) < 0.02, `3 : 1: ${box.width} x ${box.height}`);
        assert.ok(layout.controls <= layout.innerHeight, "the canvas and the controls in sight");
        assert.deepEqual([layout.width, layout.height],
                         [Math.round(box.width * page.scale), Math.round(box.height * page.scale)],
                         "the canvas has the device's pixels");
        // Through the program's own resize path, which says so on the console.
        const resized = `Framebuffer resized: ${layout.width}x${layout.height} (Window: ` +
                        `${Math.round(box.width)}x${Math.round(box.height)})`;
        assert.ok(page.lines.includes(resized), `"${resized}" in\n${page.lines.join("\n")}`);

        // The right sphere is the start-up picture's at this size: projection and viewport
        // follow. The overlay's text is left out (it keeps its size in window units).
        await pause(1200);  // the frame rate shows
        await page.frames(2);
        const picture = await page.picture();
        const want = (await startupPicture()).scaledTo(picture.width, picture.height);
        const s = page.scale, rows = Math.round(box.height);
        const right = [Math.round(picture.width * 0.68), 24 * s, picture.width, (rows - 21) * s];
        const difference = meanDifference(picture, want, right);
        t.diagnostic(`right sphere ${difference.toFixed(2)} a channel from the 1500 x 500 picture`);
        check(difference < 6, `the right sphere is ${difference} a channel off the start-up ` +
              "picture at this size", { picture, want });
        const yellow = yellowPurity(picture);
        t.diagnostic(`frame rate: ${yellow.yellowish} yellow pixels, ${(100 * yellow.share).toFixed(1)}% pure`);
        check(yellow.yellowish > 50 * s * s && yellow.share > 0.97,
              `the frame rate's text is sharp: ${yellow.yellowish} yellow pixels, ` +
              `${(100 * yellow.share).toFixed(1)}% of them its own yellow`, { picture });
        assert.deepEqual(page.errors, []);
        await page.close();
    });

    test(`${screen.name}: a ${screen.touch ? "finger" : "mouse"} drag turns the spheres, ` +
         "a release outside the canvas ends it, and the controls change the picture", async () => {
        const page = await Page.open({ viewport: screen.viewport });
        const { width, height } = page.box;
        const startup = await page.picture();
        // Down in the canvas, 40 pixels to the right, then out below it and up there.
        const path = [[width / 2, height / 2], [width / 2 + 20, height / 2],
                      [width / 2 + 40, height / 2], [width / 2 + 40, height + 60]];
        let turned;
        if (screen.touch) {
            turned = await page.touch(path.map((p) => [p]));
        } else {
            const mouse = page.page.mouse;
            await mouse.move(page.origin.x + path[0][0], page.origin.y + path[0][1]);
            await mouse.down();
            for (const [x, y] of path.slice(1))
                await mouse.move(page.origin.x + x, page.origin.y + y, { steps: 4 });
            await mouse.up();
            await page.frames(2);
            turned = await page.picture();
        }
        check(differences(startup, turned, {}) > 500, "the drag turns the spheres",
              { startup, turned });
        // Moving over the canvas with nothing held (a mouse), or a finger put down outside it
        // and moved across, turns nothing.
        if (screen.touch) {
            await page.touch([[[width / 2, height + 60]], [[width / 2, height / 2]],
                              [[width / 4, height / 2]]]);
        } else {
            await page.page.mouse.move(page.origin.x + width / 4, page.origin.y + height / 2,
                                       { steps: 10 });
            await page.frames(2);
        }
        const after = await page.picture();
        check(differences(turned, after, {}) === 0, "after the release nothing turns",
              { turned, after });

        // The drawing mode's control: a tap or a click, as the D key.
        const drawing = "#controls button:nth-child(2)";
        await (screen.touch ? page.page.tap(drawing) : page.page.click(drawing));
        await page.frames(2);
        const wireframe = await page.picture();
        check(differences(after, wireframe, {}) > 500, "the control changes the picture",
              { after, wireframe });
        assert.deepEqual(await page.controls(), { level: "3", drawing: "wireframe",
                                                  cubemap: "object space" });
        const key = await page.key("KeyD");  // and the key goes on from there
        assert.equal((await page.controls()).drawing, "points");
        check(differences(wireframe, key, {}) > 500, "D after the control", { wireframe, key });
        assert.deepEqual(page.errors, []);
        await page.close();
    });

    test(`${screen.name}: a lost and restored context brings the same picture back`, async () => {
        const page = await Page.open({ viewport: screen.viewport });
        await page.key("Space");
        await page.key("KeyM");
        await page.key("KeyD");
        const { width, height } = page.box;
        const before = await page.drag("left", width / 2, height / 2, 30, 10);
        const linesBefore = page.lines.length;
        await page.page.evaluate(() => {
            window.loseContext = document.querySelector("canvas").getContext("webgl2")
                .getExtension("WEBGL_lose_context");
            window.loseContext.loseContext();
        });
        await page.page.waitForFunction(() => !document.querySelector("#overlay").hidden);
        const message = await page.page.$eval("#overlay", (e) => e.textContent);
        assert.match(message, /graphics context/);
        const frame = await page.frameNumber();
        await pause(300);
        assert.equal(await page.frameNumber(), frame, "no frame without a context");

        await page.page.evaluate(() => window.loseContext.restoreContext());
        await page.page.waitForFunction(() => document.querySelector("#overlay").hidden);
        await page.frames(3);
        const after = await page.picture();
        check(differences(before, after, {}) === 0,
              "level, modes, rotation and camera as before the loss", { before, after });
        assert.deepEqual(await page.controls(), { level: "4", drawing: "wireframe",
                                                  cubemap: "reflection" });
        assert.deepEqual(page.lines.slice(linesBefore), [], "no shader, program or file log");
        // The program goes on as before: its keys act on the new context's objects.
        const level5 = await page.key("Space");
        check(differences(after, level5, {}) > 100, "SPACE after the restore", { after, level5 });
        assert.deepEqual(page.errors, []);
        await page.close();
    });

    test(`${screen.name}: ESC keeps the last picture, says how to start again, and Start again ` +
         "shows the start-up picture", async () => {
        const page = await Page.open({ viewport: screen.viewport });
        const startup = await page.picture();
        const last = await page.key("KeyD");
        await page.page.keyboard.press("Escape");
        await page.page.waitForFunction(() => Browser.mainLoop.func === null, { timeout: 10000 });
        await pause(200);
        const kept = await page.picture();
        check(kept.width === last.width && differences(last, kept, {}) === 0,
              "the canvas keeps the last picture", { last, kept });
        const notice = await page.page.$eval("#stopped", (e) => e.hidden ? "" : e.textContent);
        assert.match(notice, /stopped/);
        assert.match(notice, /reload the page/);
        assert.equal(await page.page.$$eval("#controls button", (b) => b.every((e) => e.disabled)),
                     true, "the controls act no more");

        await Promise.all([page.page.waitForNavigation(),
                           screen.touch ? page.page.tap("#restart") : page.page.click("#restart")]);
        await page.page.waitForFunction(() => performance.getEntriesByName("first frame").length,
                                        { timeout: 60000 });
        await page.frames(2);
        const again = await page.picture();
        check(differences(startup, again, {}) === 0, "Start again shows the start-up picture",
              { startup, again });
        assert.deepEqual(page.errors, []);
        await page.close();
    });
}

test("a resize and a change of scale go through the program's resize path", async () => {
    const page = await Page.open({ viewport: SCREENS[1].viewport });
    // A wider window at scale 2, as on a high-density screen.
    await page.page.setViewport({ width: 1920, height: 1080, deviceScaleFactor: 2 });
    await page.page.waitForFunction(() => document.querySelector("canvas").width === 1888 * 2,
                                    { timeout: 10000 });
    await page.frames(3);
    await page.measure();
    assert.deepEqual([page.box.width, page.box.height, page.scale], [1888, 629, 2]);
    assert.ok(page.lines.includes("Framebuffer resized: 3776x1258 (Window: 1888x629)"),
              page.lines.join("\n"));
    await pause(1200);
    await page.frames(2);
    const picture = await page.picture();
    const want = (await startupPicture()).scaledTo(picture.width, picture.height);
    const right = [Math.round(picture.width * 0.68), 24 * 2, picture.width, (629 - 21) * 2];
    const difference = meanDifference(picture, want, right);
    check(difference < 6, `the right sphere is ${difference} a channel off`, { picture, want });
    const yellow = yellowPurity(picture);
    check(yellow.yellowish > 100 && yellow.share > 0.97,
          `the frame rate's text is sharp at scale 2: ${(100 * yellow.share).toFixed(1)}%`,
          { picture });
    assert.deepEqual(page.errors, []);
    await page.close();
});

test("without its pictures file the page starts as the desktop program does without its pictures",
     async () => {
    const page = new Page(await browser.newPage());
    await page.page.setViewport(DESKTOP_VIEWPORT);
    await page.page.setRequestInterception(true);
    page.page.on("request", (request) => request.url().endsWith("/pictures.tar.gz")
        ? request.respond({ status: 404, body: "" }) : request.continue());
    await page.page.goto(address);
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

test("the phone: two fingers spread apart bring the camera nearer, pinched together further",
     async () => {
    const page = await Page.open({ viewport: SCREENS[2].viewport });
    const { width, height } = page.box;
    const startup = await page.picture();
    // The fingers 40 pixels apart, then 120: the camera 0.8 nearer, as a right drag down by 4.
    const spread = [];
    for (let i = 0; i <= 10; ++i)
        spread.push([[width / 2 - 20 - 4 * i, height / 2], [width / 2 + 20 + 4 * i, height / 2]]);
    const nearer = await page.touch(spread);
    const mouse = await Page.open({ viewport: SCREENS[2].viewport });
    const dragged = await mouse.drag("right", width / 2, height / 2, 0, 4);
    await mouse.close();
    const whole = [0, 0, startup.width, startup.height];
    check(meanDifference(startup, nearer, whole) > 5 && meanDifference(dragged, nearer, whole) < 0.5,
          `spread: the picture of a right drag down by 4 (${meanDifference(dragged, nearer, whole)} ` +
          "a channel off)", { startup, nearer, dragged });
    const back = await page.touch(spread.slice().reverse());
    const difference = meanDifference(startup, back, whole);
    check(difference < 0.5,
          `pinched back: the start-up picture (${difference} a channel off)`, { startup, back });
    assert.deepEqual(page.errors, []);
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
    await page.page.keyboard.press("Tab");
    assert.match(await focused(), /^Cube map/);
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
                if (heap[at] === 70 && heap[at + 1] === 80 && heap[at + 2] === 83 && heap[at + 3] === 0) {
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
    const shown = await page.page.evaluate(() => window.readFps());
    assert.match(shown, /^\d+\.\d FPS$/);
    const frame = await page.frameNumber();
    const other = await browser.newPage();
    await other.bringToFront();  // the page's tab is hidden: no frames
    await page.page.waitForFunction(() => document.visibilityState === "hidden");
    await pause(2500);
    assert.ok(await page.frameNumber() <= frame + 1, "no frames while hidden");
    await other.close();
    await page.page.bringToFront();
    await page.frames(5);
    const log = await page.page.evaluate(() => window.fpsLog);
    const back = log.filter(([n]) => n > frame + 1).map(([, text]) => text);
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
        await page.goto(address);
        await page.waitForFunction(() => /WebGL 2/.test(document.querySelector("#overlay").textContent),
                                   { timeout: 60000 });
        const overlay = await page.$eval("#overlay", (e) => ({ hidden: e.hidden, text: e.textContent }));
        assert.equal(overlay.hidden, false);
        assert.match(overlay.text, /needs WebGL 2/);
        assert.ok(lines.includes("[ERROR] Failed to create GLFW window"), lines.join("\n"));
        assert.equal(await page.$$eval("#controls button", (b) => b.every((e) => e.disabled)), true);
    } finally {
        await without.close();
    }
});

test("loading: under 1 MB on the wire, fetched side by side, with progress shown; the first " +
     "frame on a 10 Mbit/s, 40 ms link", async (t) => {
    const page = await browser.newPage();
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
    await page.goto(address);
    await page.waitForFunction(() => performance.getEntriesByName("first frame").length,
                               { timeout: 60000 });
    const firstFrame = await page.evaluate(() => performance.getEntriesByName("first frame")[0].startTime);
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
