// Saves a PNG screenshot of the web page in headless chromium: the whole page, or with
// --canvas the canvas alone, after the keys given have been pressed (as puppeteer names keys:
// Space, KeyD, KeyM). The window is 1532 x 760, where the canvas is the desktop's 1500 x 500;
// --size WxH gives another, --phone a phone's (390 x 844 at three device pixels to a CSS pixel,
// touch). Used for the pictures of docs/web.md:
//
//   scripts/web.sh screenshot docs/images/web-page.png
//   scripts/web.sh screenshot --canvas out.png KeyD
//   scripts/web.sh screenshot --phone phone.png
"use strict";

const fs = require("node:fs");
const path = require("node:path");

const { serve, launch } = require("./browser");

const usage = "usage: screenshot.js [--canvas] [--phone|--size WxH] OUT.png [KEY...]";

async function main() {
    const args = process.argv.slice(2);
    let canvasOnly = false;
    let viewport = { width: 1532, height: 760 };
    while (args.length && args[0].startsWith("--")) {
        const option = args.shift();
        if (option === "--canvas") {
            canvasOnly = true;
        } else if (option === "--phone") {
            viewport = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true,
                         hasTouch: true };
        } else if (option === "--size" && /^\d+x\d+$/.test(args[0] || "")) {
            const [width, height] = args.shift().split("x").map(Number);
            viewport = { width, height };
        } else {
            console.error(usage);
            return 2;
        }
    }
    if (args.length < 1) {
        console.error(usage);
        return 2;
    }
    const [out, ...keys] = args;
    const site = path.resolve(process.env.CUBESPHERE_SITE ||
                              path.join(__dirname, "..", "..", "build", "web", "site"));
    if (!fs.existsSync(path.join(site, "index.html"))) {
        console.error(`screenshot.js: no page in ${site}: run scripts/web.sh build first`);
        return 1;
    }
    const server = await serve(site);
    const browser = await launch();
    try {
        const page = await browser.newPage();
        await page.setViewport(viewport);
        await page.goto(`http://127.0.0.1:${server.address().port}/`);
        const frames = async (n) => {
            const start = await page.evaluate(() => Browser.mainLoop.currentFrameNumber);
            await page.waitForFunction((s, k) => Browser.mainLoop.currentFrameNumber >= s + k,
                                       { timeout: 60000 }, start, n);
        };
        await page.waitForFunction(() => performance.getEntriesByName("first frame").length,
                                   { timeout: 60000 });
        await new Promise((resolve) => setTimeout(resolve, 1500));  // the frame rate shows
        for (const key of keys) {
            await page.keyboard.press(key);
            await frames(2);
        }
        const canvas = await page.$("canvas");
        await (canvasOnly ? canvas : page).screenshot({ path: out });
    } finally {
        await browser.close();
        server.close();
    }
    console.log(path.resolve(out));
    return 0;
}

main().then((status) => process.exit(status), (error) => {
    console.error(`screenshot.js: ${error.message}`);
    process.exit(1);
});
