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

class Picture {
    constructor(width, height, pixels) {
        this.width = width;
        this.height = height;
        this.pixels = pixels;
    }

    static fromPng(buffer) {
        const png = PNG.sync.read(buffer);
        const pixels = new Uint32Array(png.width * png.height);
        for (let i = 0; i < pixels.length; ++i)
            pixels[i] = (png.data[4 * i] << 16) | (png.data[4 * i + 1] << 8) | png.data[4 * i + 2];
        return new Picture(png.width, png.height, pixels);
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
function differences(a, b, { rect = [0, 0, WIDTH, HEIGHT], ignore = [FPS_RECT], tolerance = 0 }) {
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

// One page of the site with the program running in it. `without` names a picture file that is
// taken out of the program's file system before it starts.
class Page {
    static async open({ without } = {}) {
        const page = new Page(await browser.newPage());
        await page.page.setViewport({ width: WIDTH + 40, height: HEIGHT + 200 });
        if (without) {
            await page.page.evaluateOnNewDocument((name) => {
                window.Module = { onRuntimeInitialized: () => FS.unlink("/" + name) };
            }, without);
        }
        await page.page.goto(address);
        await page.frames(3);
        const box = await (await page.page.$("canvas")).boundingBox();
        page.origin = { x: box.x, y: box.y };
        return page;
    }

    constructor(page) {
        this.page = page;
        this.lines = [];
        this.errors = [];
        page.on("console", (message) => this.lines.push(message.text()));
        page.on("pageerror", (error) => this.errors.push(String(error)));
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

    async picture() {
        const buffer = await this.page.screenshot({
            clip: { x: this.origin.x, y: this.origin.y, width: WIDTH, height: HEIGHT } });
        return Picture.fromPng(buffer);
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
    await new Promise((resolve) => setTimeout(resolve, 300));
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
