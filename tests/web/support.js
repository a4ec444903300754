// What the browser tests share (page.test.js, screens.test.js): the settings, pictures and their
// comparisons, one page of the site with the program running in it, and the browser and server
// of a test file.
//
// Settings, environment variables:
//   CUBESPHERE_SITE              the site folder (default: build/web/site)
//   CUBESPHERE_DESKTOP_PICTURES  the desktop's pictures; without it those comparisons are skipped
//   CUBESPHERE_CHROMIUM          the browser (default: chromium, or chromium-browser, on PATH)
//   CUBESPHERE_ARTIFACTS         where pictures of failed checks go (default: a temporary folder)
//   CUBESPHERE_SAVE_PICTURES     when set, the key test saves every picture it took there too
//   CUBESPHERE_SCREEN            screens.test.js: only this screen's tests (1920x1080, 1280x720
//                                or phone), so that ctest runs the three side by side
//
// Pictures are arrays of 0xRRGGBB, rows top first; rectangles are [x0, y0, x1, y1), ends
// excluded, in device pixels of the canvas.
"use strict";

const { before, after } = require("node:test");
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

// The bounding boxes of the lit pixels in each third of a picture's height: the discs of the
// column a canvas taller than wide shows, top first, in its device pixels.
function columnDiscs(picture) {
    const third = Math.floor(picture.height / 3);
    const boxes = [];
    for (let i = 0; i < 3; ++i) {
        const box = [Infinity, Infinity, -Infinity, -Infinity];
        for (let y = i * third; y < (i + 1) * third; ++y) {
            for (let x = 0; x < picture.width; ++x) {
                if (!lit(picture.at(x, y)))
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

// The browser and the site's address, for the tests of one file: useSite() starts them before its
// tests and ends them after; `page` is the site's page they open, which must have been built.
const session = { browser: null, address: "" };

function useSite(page = "index.html") {
    let server;
    before(async () => {
        assert.ok(fs.existsSync(path.join(site, page)),
                  `no ${page} in ${site}: run scripts/web.sh build first`);
        server = await serve(site);
        session.address = `http://127.0.0.1:${server.address().port}/`;
        session.browser = await launch();
    });
    after(async () => {
        if (session.browser)
            await session.browser.close();
        if (server)
            server.close();
    });
    return session;
}

// The viewport that makes the canvas the desktop window's 1500 x 500 CSS pixels: the page pads it
// by 16 pixels on each side, and this height leaves the canvas its full width.
const DESKTOP_VIEWPORT = { width: WIDTH + 32, height: HEIGHT + 260 };

// Links as the browser emulates them: a 10 Mbit/s line with 40 ms of latency, and a phone's
// 1.6 Mbit/s with 150 ms.
const SLOW_LINK = { offline: false, latency: 40, downloadThroughput: 10e6 / 8,
                    uploadThroughput: 10e6 / 8 };
const PHONE_LINK = { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8,
                     uploadThroughput: 0.75e6 / 8 };

// The screens a page is seen on; the phone is touch only, at three device pixels to a CSS pixel,
// and held upright, where the spheres stand in a column.
const SCREENS = [
    { id: "1920x1080", name: "1920 x 1080", viewport: { width: 1920, height: 1080 } },
    { id: "1280x720", name: "1280 x 720", viewport: { width: 1280, height: 720 } },
    { id: "phone", name: "phone", touch: true, column: true,
      viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true } },
];

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// One page of the site with the program running in it. `without` names a picture file that is
// taken out of the program's file system before it starts; `viewport` is puppeteer's.
class Page {
    static async open({ without, viewport = DESKTOP_VIEWPORT, on = session.browser } = {}) {
        const page = new Page(await on.newPage());
        await page.page.setViewport(viewport);
        if (without) {
            await page.page.evaluateOnNewDocument((name) => {
                window.Module = { onRuntimeInitialized: () => FS.unlink("/" + name) };
            }, without);
        }
        await page.page.goto(session.address);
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
            clip: { x: this.box.x, y: this.box.y, width: this.box.width,
                    height: this.box.height } });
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

    // What the grid explorer's controls show: { grid, area }.
    explorer() {
        return this.page.evaluate(() => {
            const values = [...document.querySelectorAll("#controls .value")];
            const [grid, area] = values.slice(3).map((v) => v.textContent);
            return { grid, area };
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

let reference;  // the start-up picture at 1500 x 500, taken once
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

module.exports = {
    WIDTH, HEIGHT, FPS_RECT, INFO_RECT, DESKTOP_VIEWPORT, SCREENS, desktopDir, Picture, Page,
    channels, lit, inside, discs, columnDiscs, meanDifference, differences, coveredShare, whiteDifferences,
    litCount, desktop, check, pause, startupPicture, yellowPurity, useSite, site, SLOW_LINK,
    PHONE_LINK,
};
