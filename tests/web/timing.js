// What the two pages' benchmarks (bench.js, planet_bench.js) measure the same way: one load with
// the cache off, its bytes on the wire and the time from navigation to the page's "first frame"
// mark, on a link the browser emulates; and the frames a second, counted as animation frames
// (each program draws one a frame) over five seconds after a second's rest.
"use strict";

// The page after one load, its bytes and its first frame's time in ms; the caller closes it.
async function openTimed(browser, url, viewport, conditions) {
    const page = await browser.newPage();
    await page.setViewport(viewport);
    const cdp = await page.createCDPSession();
    await cdp.send("Network.enable");
    await cdp.send("Network.setCacheDisabled", { cacheDisabled: true });
    if (conditions)
        await cdp.send("Network.emulateNetworkConditions", conditions);
    let bytes = 0;
    cdp.on("Network.loadingFinished", (e) => { bytes += e.encodedDataLength; });
    await page.goto(url);
    await page.waitForFunction(() => performance.getEntriesByName("first frame").length,
                               { timeout: 60000 });
    const first = await page.evaluate(() =>
        performance.getEntriesByName("first frame")[0].startTime);
    return { page, bytes, first };
}

async function frameRate(browser, url, viewport) {
    const { page } = await openTimed(browser, url, viewport, null);
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const rate = await page.evaluate(() => new Promise((resolve) => {
        let frames = 0;
        const start = performance.now();
        const step = () => {
            ++frames;
            if (performance.now() - start < 5000)
                requestAnimationFrame(step);
            else
                resolve(frames * 1000 / (performance.now() - start));
        };
        requestAnimationFrame(step);
    }));
    await page.close();
    return rate;
}

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

module.exports = { openTimed, frameRate, median };
