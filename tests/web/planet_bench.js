// Measures the planet's page (planet.html) in headless chromium: the bytes on the wire and the
// time from navigation to the first frame, on the loopback and on a link emulated by the browser
// (10 Mbit/s each way, 40 ms latency), five loads each with the cache off; then the frames a
// second at 1920 x 1080 at a few views over the cube corner, counted as animation frames (the
// program draws one each). WebGL 2 is SwiftShader's, on the CPU. The figures of docs/planet.md
// come from it:
//     scripts/web.sh build && node tests/web/planet_bench.js
"use strict";

const fs = require("node:fs");
const path = require("node:path");

const { serve, launch } = require("./browser");
const { openTimed, frameRate, median } = require("./timing");

const loads = 5;
const link = { offline: false, latency: 40, downloadThroughput: 10e6 / 8,
               uploadThroughput: 10e6 / 8 };
const viewport = { width: 1920, height: 1080 };
const corner = "lat=35.2643897&lon=45";
const views = [
    ["orbit, 20,000 km", `${corner}&altitude=2e7&pitch=-90`],
    ["60 km, oblique", `${corner}&altitude=60000&heading=20&pitch=-35`],
    ["2 m, to the horizon", `${corner}&altitude=2&heading=20&pitch=0`],
];

async function main() {
    const site = path.resolve(process.env.CUBESPHERE_SITE ||
                              path.join(__dirname, "..", "..", "build", "web", "site"));
    if (!fs.existsSync(path.join(site, "planet.html"))) {
        console.error(`planet_bench.js: no planet.html in ${site}: run scripts/web.sh build first`);
        return 1;
    }
    const server = await serve(site);
    const browser = await launch();
    const base = `http://127.0.0.1:${server.address().port}/planet.html#`;
    try {
        for (const [name, conditions] of [["loopback", null], ["10 Mbit/s, 40 ms", link]]) {
            const runs = [];
            for (let i = 0; i < loads; ++i) {
                const run = await openTimed(browser, base + views[2][1], viewport, conditions);
                await run.page.close();
                runs.push(run);
            }
            const firsts = runs.map((r) => r.first);
            console.log(`first frame at 2 m, ${name}: median ${Math.round(median(firsts))} ms, ` +
                        `${Math.round(Math.min(...firsts))} to ` +
                        `${Math.round(Math.max(...firsts))} ms over ${loads} loads; ` +
                        `${runs[0].bytes} bytes`);
        }
        for (const [name, hash] of views)
            console.log(`frame rate, 1920 x 1080, ${name}: ` +
                        `${(await frameRate(browser, base + hash, viewport)).toFixed(1)} FPS`);
    } finally {
        await browser.close();
        server.close();
    }
    return 0;
}

main().then((status) => process.exit(status), (error) => {
    console.error(`planet_bench.js: ${error.message}`);
    process.exit(1);
});
