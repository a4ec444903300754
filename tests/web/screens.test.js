// Browser tests of the web page at the screens people see it on (support.js: SCREENS): 1920 x
// 1080, 1280 x 720 and a phone (390 x 844, three device pixels to a CSS pixel, touch only). The
// canvas's size and pixels, drags by mouse and finger, a pinch, the controls, a lost context and
// ESC, each at every screen; a resize to scale 2 (from 1280 x 720), the phone turned sideways
// and a pinch.
"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");

const {
    SCREENS, Page, meanDifference, differences, check, pause, startupPicture, yellowPurity,
    useSite, columnDiscs, litCount, PHONE_LINK,
} = require("./support");

const session = useSite();

// CUBESPHERE_SCREEN names the one screen whose tests run; without it, every screen's.
const only = process.env.CUBESPHERE_SCREEN || "";
assert.ok(!only || SCREENS.some((screen) => screen.id === only), `no screen ${only}`);
const runs = (id) => !only || only === id;

for (const screen of SCREENS.filter((screen) => runs(screen.id) && !screen.column)) {
    test(`${screen.name}: the canvas fills the width at 3 : 1 in device pixels, the picture and ` +
         `the overlay follow, the text is sharp`, async (t) => {
        const page = await Page.open({ viewport: screen.viewport });
        const layout = await page.page.evaluate(() => {
            const canvas = document.querySelector("canvas");
            const style = getComputedStyle(document.body);
            return { scrollWidth: document.scrollingElement.scrollWidth, innerWidth, innerHeight,
                     padding: parseFloat(style.paddingLeft) + parseFloat(style.paddingRight),
                     width: canvas.width, height: canvas.height,
                     controls: document.querySelector("#controls").getBoundingClientRect().bottom,
                     info: getComputedStyle(document.querySelector("#info")).display !== "none" };
        });
        const box = page.box;
        assert.ok(layout.scrollWidth <= layout.innerWidth,
                  `no horizontal scroll: the page is ${layout.scrollWidth} wide`);
        assert.ok(Math.abs(box.width - (layout.innerWidth - layout.padding)) < 1,
                  `the canvas fills the width: ${box.width} of ${layout.innerWidth}`);
        assert.ok(Math.abs(box.width / box.height - 3) < 0.02,
                  `3 : 1: ${box.width} x ${box.height}`);
        assert.ok(layout.controls <= layout.innerHeight, "the canvas and the controls in sight");
        assert.equal(layout.info, false, "the text lines are the canvas's, not the page's");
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
        t.diagnostic(`frame rate: ${yellow.yellowish} yellow pixels, ` +
                     `${(100 * yellow.share).toFixed(1)}% pure`);
        check(yellow.yellowish > 50 * s * s && yellow.share > 0.97,
              `the frame rate's text is sharp: ${yellow.yellowish} yellow pixels, ` +
              `${(100 * yellow.share).toFixed(1)}% of them its own yellow`, { picture });
        assert.deepEqual(page.errors, []);
        await page.close();
    });

}

for (const screen of SCREENS.filter((screen) => runs(screen.id))) {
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
            const mouse = page.page.mouse;
            await mouse.move(page.origin.x + width / 4, page.origin.y + height / 2, { steps: 10 });
            // Nor does a button pressed outside the canvas and moved onto it.
            await mouse.move(page.origin.x + width / 4, page.origin.y + height + 60);
            await mouse.down();
            await mouse.move(page.origin.x + width / 2, page.origin.y + height / 2, { steps: 10 });
            await mouse.up();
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
        // The fourth program and the cell areas' buffer must come back too.
        await page.key("KeyG");
        await page.key("KeyH");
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

if (runs("1280x720"))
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

// Upright phones, CSS pixels and device pixels to one (the commonest sizes, small to large).
// clang-format off
const UPRIGHT = [
    { width: 320, height: 568, deviceScaleFactor: 2 },
    { width: 360, height: 740, deviceScaleFactor: 3 },
    { width: 375, height: 667, deviceScaleFactor: 2 },
    { width: 390, height: 844, deviceScaleFactor: 3 },
];
// clang-format on

// What an upright page shows: the canvas's box and pixels, its three discs (CSS pixels), and the
// page's text lines.
async function uprightLayout(page) {
    const layout = await page.page.evaluate(() => {
        const canvas = document.querySelector("canvas");
        const info = document.querySelector("#info");
        return { scrollWidth: document.scrollingElement.scrollWidth, innerWidth, innerHeight,
                 width: canvas.width, height: canvas.height,
                 bottom: canvas.getBoundingClientRect().bottom,
                 info: info.textContent, infoShown: getComputedStyle(info).display !== "none",
                 infoFits: info.scrollWidth <= info.clientWidth,
                 infoRight: info.getBoundingClientRect().right };
    });
    const picture = await page.picture();
    layout.discs = columnDiscs(picture).map((box) => box.map((v) => v / page.scale));
    layout.picture = picture;
    return layout;
}

if (runs("phone"))
test("an upright phone: the spheres in a column as wide as the window allows, every text line " +
     "whole under the canvas, nothing over a sphere", async (t) => {
    for (const size of UPRIGHT) {
        const name = `${size.width} x ${size.height}`;
        const page = await Page.open({ viewport: { ...size, isMobile: true, hasTouch: true } });
        await pause(1200);  // the frame rate is there
        await page.frames(2);
        const layout = await uprightLayout(page);
        const { box } = page;
        t.diagnostic(`${name}: canvas ${box.width} x ${box.height}, discs ` +
                     layout.discs.map((d) => Math.round(d[2] - d[0])).join(", "));
        assert.ok(layout.scrollWidth <= layout.innerWidth, `${name}: no horizontal scroll`);
        assert.ok(Math.abs(box.height / box.width - 3) < 0.02, `${name}: 1 : 3`);
        assert.ok(layout.bottom <= layout.innerHeight, `${name}: the whole column in the window`);
        // Side by side at the page's width each disc would be a third of it, two thirds filled.
        const sideBySide = (layout.innerWidth - 16) / 3 * 0.66;
        for (const disc of layout.discs) {
            const diameter = disc[2] - disc[0];
            check(diameter > 1.6 * sideBySide && Math.abs((disc[0] + disc[2]) / 2 - box.width / 2) < 2,
                  `${name}: a centred disc ${diameter} wide, side by side ${sideBySide}`,
                  { [name]: layout.picture });
        }
        // The canvas holds the spheres only: text in a corner would widen a disc's box to the
        // canvas's edge, off the centre, or take it to the top or the bottom.
        const [top, , bottom] = layout.discs;
        check(top[1] > 2 && bottom[3] < box.height - 2, `${name}: a margin above and below`,
              { [name]: layout.picture });
        assert.ok(layout.infoShown && layout.infoFits && layout.infoRight <= layout.innerWidth,
                  `${name}: the text lines shown whole`);
        assert.match(layout.info, /^Subdivision: 3\nRadius: 1\.000\nTriangle Count: 768\n(.+\n)*\d+\.\d FPS\n$/);
        assert.deepEqual(page.errors, []);
        await page.close();
    }
});

if (runs("phone"))
test("the phone turned sideways: the spheres side by side with their text, and back upright the " +
     "column again", async () => {
    const page = await Page.open({ viewport: SCREENS[2].viewport });
    const upright = await uprightLayout(page);
    await page.page.setViewport({ ...SCREENS[2].viewport, width: 844, height: 390 });
    await page.page.waitForFunction(() => {
        const canvas = document.querySelector("canvas");
        return canvas.width > 2 * canvas.height;
    }, { timeout: 10000 });
    await page.frames(2);
    await page.measure();
    assert.ok(Math.abs(page.box.width / page.box.height - 3) < 0.02, "sideways, 3 : 1");
    assert.equal(await page.page.$eval("#info", (e) => getComputedStyle(e).display), "none");
    const sideways = await page.picture();
    check(litCount(sideways, [0, 0, 100 * 3, 60 * 3]) > 0, "sideways, the text on the canvas",
          { sideways });
    await page.page.setViewport(SCREENS[2].viewport);
    await page.page.waitForFunction(() => {
        const canvas = document.querySelector("canvas");
        return canvas.height > 2 * canvas.width;
    }, { timeout: 10000 });
    await page.frames(2);
    await page.measure();
    const again = await uprightLayout(page);
    assert.deepEqual(again.discs, upright.discs, "upright again, the same column");
    assert.deepEqual(page.errors, []);
    await page.close();
});

if (runs("phone"))
test("loading on a phone moves nothing: the controls, the text lines and the text keep their " +
     "places", async (t) => {
    const page = await session.browser.newPage();
    await page.setViewport(SCREENS[2].viewport);
    const cdp = await page.createCDPSession();
    await cdp.send("Network.enable");
    await cdp.send("Network.setCacheDisabled", { cacheDisabled: true });
    await cdp.send("Network.emulateNetworkConditions", PHONE_LINK);
    await page.evaluateOnNewDocument(() => {
        window.shifts = 0;
        new PerformanceObserver((list) => {
            for (const entry of list.getEntries())
                window.shifts += entry.value;
        }).observe({ type: "layout-shift", buffered: true });
        const places = () => ["#controls", "#info", "main > p:last-of-type", "#controls button"]
            .map((selector) => JSON.stringify(document.querySelector(selector)
                .getBoundingClientRect()));
        document.addEventListener("DOMContentLoaded", () => { window.placesAtFirst = places(); });
        window.places = places;
    });
    await page.goto(session.address);
    await page.waitForFunction(() => performance.getEntriesByName("first frame").length,
                               { timeout: 60000 });
    await pause(1500);  // the values and the text lines are in
    const { first, last, shifts } = await page.evaluate(() => ({
        first: window.placesAtFirst, last: window.places(), shifts: window.shifts }));
    t.diagnostic(`layout shift ${shifts.toFixed(4)}`);
    assert.deepEqual(last, first);
    await page.close();
});

if (runs("1280x720"))
test("the backing store is the canvas's device-pixel box at fractional ratios", async () => {
    // viewport, whether the browser reports the canvas's device pixels rounded down (as one
    // does for a box that starts part way into a device pixel), and the canvas's pixels wanted.
    // Without that report (chromium's device emulation gives the CSS box there) they are the
    // box's whole CSS pixels times the ratio, rounded: 1334 x 445 at 1.5 is 2001 x 668; with it,
    // the browser's 2001 x 667, where the picture is not rescaled.
    // clang-format off
    const cases = [
        [{ width: 1366, height: 900, deviceScaleFactor: 1.5 }, false, [2001, 668]],
        [{ width: 1366, height: 900, deviceScaleFactor: 1.5 }, true, [2001, 667]],
        [{ width: 1280, height: 800, deviceScaleFactor: 1.25 }, true, [1560, 520]],
        [{ width: 412, height: 915, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true }, true, [716, 2149]],
    ];
    // clang-format on
    for (const [viewport, reported, want] of cases) {
        const page = new Page(await session.browser.newPage());
        if (reported) {
            await page.page.evaluateOnNewDocument(() => {
                const Observer = window.ResizeObserver;
                window.ResizeObserver = class extends Observer {
                    constructor(callback) {
                        super((entries, observer) => callback(entries.map((entry) =>
                            !this.device ? entry : {
                                target: entry.target, contentRect: entry.contentRect,
                                devicePixelContentBoxSize: [{
                                    inlineSize: Math.floor(entry.contentRect.width * devicePixelRatio),
                                    blockSize: Math.floor(entry.contentRect.height * devicePixelRatio),
                                }] }), observer));
                    }
                    observe(target, options) {
                        this.device = options && options.box === "device-pixel-content-box";
                        super.observe(target, options);
                    }
                };
            });
        }
        await page.page.setViewport(viewport);
        await page.page.goto(session.address);
        await page.page.waitForFunction(() => performance.getEntriesByName("first frame").length,
                                        { timeout: 60000 });
        await page.frames(2);
        const box = await page.page.evaluate(() => {
            const canvas = document.querySelector("canvas");
            const css = canvas.getBoundingClientRect();
            return [canvas.width, canvas.height, css.width, css.height];
        });
        const name = `${viewport.width} x ${viewport.height} at ${viewport.deviceScaleFactor}` +
                     (reported ? ", device pixels reported" : "");
        assert.deepEqual(box.slice(0, 2), want, `${name}: the canvas ${box[2]} x ${box[3]}`);
        const resized = `Framebuffer resized: ${box[0]}x${box[1]} `;
        assert.ok(page.lines.some((line) => line.startsWith(resized)), `${name}: ${page.lines}`);
        await page.close();
    }
});

if (runs("1280x720"))
test("after ESC the canvas still follows the window: no scroll, nothing cut", async () => {
    // the window before ESC and after it
    const cases = [
        [SCREENS[1].viewport, { width: 900, height: 700 }],
        [SCREENS[2].viewport, { ...SCREENS[2].viewport, width: 844, height: 390 }],
    ];
    for (const [before, after] of cases) {
        const page = await Page.open({ viewport: before });
        await page.page.keyboard.press("Escape");
        await page.page.waitForFunction(() => !document.querySelector("#stopped").hidden);
        await page.page.setViewport(after);
        await pause(300);
        const layout = await page.page.evaluate(() => ({
            scrollWidth: document.scrollingElement.scrollWidth, innerWidth,
            right: document.querySelector("canvas").getBoundingClientRect().right,
            stage: document.querySelector(".stage").getBoundingClientRect().right }));
        const name = `${before.width} x ${before.height} to ${after.width} x ${after.height}`;
        assert.ok(layout.scrollWidth <= layout.innerWidth, `${name}: no horizontal scroll`);
        assert.ok(Math.abs(layout.right - layout.stage) < 1, `${name}: the canvas fits its place`);
        await page.close();
    }
});

if (runs("phone"))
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
    const off = meanDifference(dragged, nearer, whole);
    check(meanDifference(startup, nearer, whole) > 5 && off < 0.5,
          `spread: the picture of a right drag down by 4 (${off} a channel off)`,
          { startup, nearer, dragged });
    const back = await page.touch(spread.slice().reverse());
    const difference = meanDifference(startup, back, whole);
    check(difference < 0.5,
          `pinched back: the start-up picture (${difference} a channel off)`, { startup, back });
    assert.deepEqual(page.errors, []);
    await page.close();
});
