// Saves a PNG screenshot of the web page in headless chromium: the whole page, or with
// --canvas the 1500 x 500 canvas alone, after the keys given have been pressed (as puppeteer
// names keys: Space, KeyD, KeyM). Used for the pictures of docs/web.md:
//
//   scripts/web.sh screenshot docs/images/web-page.png
//   scripts/web.sh screenshot --canvas out.png KeyD
"use strict";

const fs = require("node:fs");
const path = require("node:path");

const { serve, launch } = require("./browser");

async function main() {
    const args = process.argv.slice(2);
    const canvasOnly = args[0] === "--canvas";
    if (canvasOnly)
        args.shift();
    if (args.length < 1 || args[0].startsWith("-")) {
        console.error("usage: screenshot.js [--canvas] OUT.png [KEY...]");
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
        await page.setViewport({ width: 1532, height: 560 });
        await page.goto(`http://127.0.0.1:${server.address().port}/`);
        const frames = async (n) => {
            const start = await page.evaluate(() => Browser.mainLoop.currentFrameNumber);
            await page.waitForFunction((s, k) => Browser.mainLoop.currentFrameNumber >= s + k,
                                       { timeout: 60000 }, start, n);
        };
        await page.waitForFunction(() => typeof Browser !== "undefined" &&
                                          Browser.mainLoop.currentFrameNumber > 2,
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
