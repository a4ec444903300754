// Browser tests of the planet's page, planet.html: the site that scripts/web.sh builds, served
// from 127.0.0.1 and opened in Debian's chromium (headless, WebGL 2 in software through
// SwiftShader). A view at 2 m over the cube corner (1, 1, 1) from the address's hash, where the
// sky's colour must never show through the ground; the hash kept as the view changes by key,
// wheel and a new hash; a hash that is no view; the links between the two pages. Only the
// page's own interface is used: its hash, its controls, the performance mark of the first frame.
"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { PNG } = require("pngjs");

const { launch } = require("./browser");
const { useSite, site } = require("./support");

const root = path.resolve(__dirname, "..", "..");
const artifacts = path.resolve(process.env.CUBESPHERE_ARTIFACTS ||
                               path.join(root, "build", "web-artifacts"), "planet");
const VIEWPORT = { width: 1280, height: 720 };
const CORNER = "lat=35.2643897&lon=45";
// The clear colour (0.02, 0.03, 0.08): no lit ground is that dark.
const SKY = [5, 8, 20];

const session = useSite("planet.html");

// A few animation frames: the program draws one a frame.
function frames(page, count) {
    return page.evaluate((n) => new Promise((resolve) => {
        const step = () => (--n <= 0 ? resolve() : requestAnimationFrame(step));
        requestAnimationFrame(step);
    }), count);
}

async function open(hash) {
    const page = await session.browser.newPage();
    const lines = [], errors = [];
    page.on("console", (message) => lines.push(message.text()));
    page.on("pageerror", (error) => errors.push(String(error)));
    await page.setViewport(VIEWPORT);
    await page.goto(session.address + "planet.html" + (hash ? "#" + hash : ""));
    await page.waitForFunction(() => performance.getEntriesByName("first frame").length,
                               { timeout: 60000 });
    await frames(page, 5);
    return { page, lines, errors };
}

// The hash once the page has written it (at most four times a second).
async function hashAfter(page, want) {
    await page.waitForFunction((text) => location.hash.slice(1).includes(text),
                               { timeout: 10000 }, want).catch(() => {});
    return page.evaluate(() => location.hash.slice(1));
}

// The canvas's pixels as the screen shows them: {width, height, data (RGBA)}.
async function picture(page, name) {
    const canvas = await page.$("canvas");
    const png = PNG.sync.read(await canvas.screenshot());
    fs.mkdirSync(artifacts, { recursive: true });
    fs.writeFileSync(path.join(artifacts, name + ".png"), PNG.sync.write(png));
    return png;
}

// Pixels of rows top to height - 1: how many are the sky's colour (within 2 of each channel,
// for the browser's rounding), and how many are ground: lit (a channel over 40) or a line of the
// wireframe (13, 13, 13).
function count(png, top) {
    let sky = 0, lit = 0;
    for (let y = top; y < png.height; ++y) {
        for (let x = 0; x < png.width; ++x) {
            const i = 4 * (y * png.width + x);
            const c = [png.data[i], png.data[i + 1], png.data[i + 2]];
            if (c.every((v, k) => Math.abs(v - SKY[k]) <= 2))
                ++sky;
            if (Math.max(...c) > 40 || c.every((v) => Math.abs(v - 13) <= 2))
                ++lit;
        }
    }
    return { sky, lit, area: png.width * (png.height - top) };
}

test("at 2 m over a cube corner from the hash, the sky never shows through the ground", async () => {
    const views = [
        { name: "looking down",        pitch: -90, groundFrom: (h) => 40 },
        { name: "towards the horizon", pitch: 0,   groundFrom: (h) => Math.ceil(h / 2) + 5 },
        { name: "wireframe, oblique",  pitch: -30, groundFrom: (h) => Math.ceil(h / 2), key: "L" },
    ];
    for (const view of views) {
        const hash = `${CORNER}&altitude=2&heading=30&pitch=${view.pitch}`;
        const { page, errors } = await open(hash);
        if (view.key) {
            await page.keyboard.press(view.key);
            await frames(page, 5);
        }
        const png = await picture(page, view.name.replace(/\W+/g, "-"));
        const top = view.groundFrom(png.height);
        const { sky, lit, area } = count(png, top);
        assert.equal(sky, 0, `${view.name}: ${sky} pixels of sky below row ${top}`);
        assert.ok(lit > 0.9 * area, `${view.name}: ${lit} of ${area} pixels lit below row ${top}`);
        assert.equal(await hashAfter(page, "altitude=2.00"),
                     `lat=35.2643897&lon=45.0000000&altitude=2.00&heading=30.0&pitch=${view.pitch}.0`,
                     `${view.name}: the hash as the program writes the view`);
        assert.deepEqual(errors, []);
        await page.close();
    }
});

test("the hash follows the view: a key, the wheel, a new hash", async () => {
    const { page, errors } = await open(`${CORNER}&altitude=1000&heading=0&pitch=-90`);
    // E flies down by a notch, 1.25 times lower; the wheel turned back flies up by one.
    await page.keyboard.press("E");
    assert.match(await hashAfter(page, "altitude=800.00"), /altitude=800\.00/, "E: down a notch");
    const box = await (await page.$("canvas")).boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.wheel({ deltaY: 200 });
    assert.match(await hashAfter(page, "altitude=1250.00"), /altitude=1250\.00/,
                 "the wheel turned back two notches: up two");
    // A hash typed into the address moves the view there and comes back as the program writes it.
    await page.evaluate(() => { location.hash = "lat=-10&lon=200&altitude=5e3"; });
    assert.equal(await hashAfter(page, "altitude=5000.00"),
                 "lat=-10.0000000&lon=-160.0000000&altitude=5000.00&heading=0.0&pitch=-90.0");
    assert.ok(await page.$eval("#bad-view", (e) => e.hidden), "no notice for a good view");
    assert.deepEqual(errors, []);
    await page.close();
});

test("a hash that is no view: a notice, the console's reason, the usual view", async () => {
    const { page, lines, errors } = await open("lat=95&lon=0");
    assert.equal(await page.$eval("#bad-view", (e) => e.hidden), false, "the notice shows");
    assert.ok(lines.includes("[ERROR] lat 95 is not within -90 to 90 degrees"), lines.join("\n"));
    assert.equal(await hashAfter(page, "altitude=20000000.00"),
                 "lat=35.2643897&lon=45.0000000&altitude=20000000.00&heading=0.0&pitch=-90.0");
    assert.deepEqual(errors, []);
    await page.close();
});

test("the two pages link to each other", async () => {
    const page = await session.browser.newPage();
    await page.goto(session.address + "index.html");
    assert.ok(await page.$('a[href="planet.html"]'), "index.html links to planet.html");
    await page.goto(session.address + "planet.html");
    assert.ok(await page.$('a[href="index.html"]'), "planet.html links to index.html");
    await page.close();
});

test("a lost context comes back with the view as it was", async () => {
    const hash = `${CORNER}&altitude=2&heading=30&pitch=0`;
    const { page, lines, errors } = await open(hash);
    await page.keyboard.press("L");
    await frames(page, 5);
    const before = await picture(page, "before-loss");
    const linesBefore = lines.length;
    await page.evaluate(() => {
        window.loseContext = document.querySelector("canvas").getContext("webgl2")
            .getExtension("WEBGL_lose_context");
        window.loseContext.loseContext();
    });
    await page.waitForFunction(() => !document.querySelector("#overlay").hidden);
    assert.match(await page.$eval("#overlay", (e) => e.textContent), /graphics context/);
    await page.evaluate(() => window.loseContext.restoreContext());
    await page.waitForFunction(() => document.querySelector("#overlay").hidden);
    await frames(page, 5);
    const after = await picture(page, "after-loss");
    // The information line's update time differs from frame to frame: rows below it only.
    let differing = 0;
    for (let i = 4 * 30 * before.width; i < before.data.length; i += 4) {
        if (before.data[i] !== after.data[i] || before.data[i + 1] !== after.data[i + 1] ||
            before.data[i + 2] !== after.data[i + 2])
            ++differing;
    }
    assert.equal(differing, 0, "the same picture, wireframe included, after the restore");
    const { sky } = count(after, Math.ceil(after.height / 2) + 5);
    assert.equal(sky, 0, "no sky through the ground after the restore");
    assert.deepEqual(lines.slice(linesBefore), [], "no shader or program log");
    assert.deepEqual(errors, []);
    await page.close();
});

test("on a phone, one finger turns the view and two pinch it down", async () => {
    const page = await session.browser.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(String(error)));
    await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true,
                             hasTouch: true });
    await page.goto(session.address + `planet.html#${CORNER}&altitude=1000&heading=0&pitch=-90`);
    await page.waitForFunction(() => performance.getEntriesByName("first frame").length,
                               { timeout: 60000 });
    await frames(page, 3);
    const box = await (await page.$("canvas")).boundingBox();
    const cdp = await page.createCDPSession();
    const x = box.x + box.width / 2, y = box.y + box.height / 2;
    const touch = async (type, points) => {
        await cdp.send("Input.dispatchTouchEvent",
                       { type, touchPoints: points.map(([px, py], id) => ({ x: px, y: py, id })) });
        await frames(page, 1);
    };
    // A finger 100 CSS pixels to the right: the view turns right by 100 / height of 45 degrees.
    await touch("touchStart", [[x, y]]);
    for (let dx = 20; dx <= 100; dx += 20)
        await touch("touchMove", [[x + dx, y]]);
    await touch("touchEnd", []);
    const want = 100 * 45 / Math.round(box.height);
    // The page writes its hash at most four times a second: wait for the one of the turned view
    // (every hash holds a heading, so waiting for the word alone would read the last one).
    await page.waitForFunction((wanted) => {
        const match = location.hash.match(/heading=([\d.]+)/);
        return match && Math.abs(Number(match[1]) - wanted) < 0.2;
    }, { timeout: 10000 }, want).catch(() => {});
    const heading = Number((await hashAfter(page, "heading=")).match(/heading=([\d.]+)/)[1]);
    assert.ok(Math.abs(heading - want) < 0.2, `heading ${heading}, want about ${want.toFixed(1)}`);
    // Two fingers spread by 200 CSS pixels: two notches down, 1000 m to 640 m.
    await touch("touchStart", [[x, y - 20], [x, y + 20]]);
    for (let spread = 40; spread <= 200; spread += 40)
        await touch("touchMove", [[x, y - 20 - spread / 2], [x, y + 20 + spread / 2]]);
    await touch("touchEnd", []);
    assert.match(await hashAfter(page, "altitude=640.00"), /altitude=640\.00/, "pinched down");
    assert.deepEqual(errors, []);
    await page.close();
});

test("without WebGL 2 the page says so in one line", async () => {
    const browser = await launch(["--disable-webgl2"]);
    try {
        const page = await browser.newPage();
        await page.goto(session.address + "planet.html");
        await page.waitForFunction(() => /WebGL 2/.test(
            document.querySelector("#overlay-text").textContent), { timeout: 30000 });
        assert.equal(await page.$eval("#overlay-text", (e) => e.textContent),
                     "This page needs WebGL 2, which this browser does not offer or has turned off.");
    } finally {
        await browser.close();
    }
});

test("loading: the bar counts the program's script and WebAssembly and ends full", async () => {
    const { page, errors } = await open("");
    const size = ["planet.js", "planet.wasm"]
        .reduce((sum, name) => sum + fs.statSync(path.join(site, name)).size, 0);
    const total = Math.round(size / 1000);
    assert.equal(await page.$eval("#progress-text", (e) => e.textContent),
                 `${total} of ${total} kB`);
    assert.ok(await page.$eval("#overlay", (e) => e.hidden), "the overlay gone at the first frame");
    assert.deepEqual(errors, []);
    await page.close();
});
