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
    useSite,
} = require("./support");

const session = useSite();

// CUBESPHERE_SCREEN names the one screen whose tests run; without it, every screen's.
const only = process.env.CUBESPHERE_SCREEN || "";
assert.ok(!only || SCREENS.some((screen) => screen.id === only), `no screen ${only}`);
const runs = (id) => !only || only === id;

for (const screen of SCREENS.filter((screen) => runs(screen.id))) {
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
                     turn: getComputedStyle(document.querySelector("#turn")).display !== "none" };
        });
        const box = page.box;
        assert.ok(layout.scrollWidth <= layout.innerWidth,
                  `no horizontal scroll: the page is ${layout.scrollWidth} wide`);
        assert.ok(Math.abs(box.width - (layout.innerWidth - layout.padding)) < 1,
                  `the canvas fills the width: ${box.width} of ${layout.innerWidth}`);
        assert.ok(Math.abs(box.width / box.height - 3) < 0.02,
                  `3 : 1: ${box.width} x ${box.height}`);
        assert.ok(layout.controls <= layout.innerHeight, "the canvas and the controls in sight");
        assert.equal(layout.turn, screen.id === "phone", "only an upright phone is asked to turn");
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

if (runs("phone"))
test("the phone turned sideways: the hint to turn it goes, the picture is nearly twice as tall",
     async () => {
    const page = await Page.open({ viewport: SCREENS[2].viewport });
    const upright = page.box;
    const hint = () => page.page.$eval("#turn", (e) => getComputedStyle(e).display !== "none");
    assert.equal(await hint(), true, "upright, the page asks to turn the phone");
    await page.page.setViewport({ ...SCREENS[2].viewport, width: 844, height: 390 });
    await page.page.waitForFunction((width) => document.querySelector("canvas").width > width,
                                    { timeout: 10000 }, upright.width * 3);
    await page.frames(2);
    await page.measure();
    assert.equal(await hint(), false, "sideways, no hint");
    assert.ok(page.box.height > 1.8 * upright.height,
              `sideways ${page.box.width} x ${page.box.height}, upright ` +
              `${upright.width} x ${upright.height}`);
    assert.deepEqual(page.errors, []);
    await page.close();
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
