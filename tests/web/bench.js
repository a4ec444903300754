// Measures the page in headless chromium (scripts/web.sh bench): the bytes on the wire and the
// time from navigation to the first frame, on the loopback as it is and on two links emulated by
// the browser (10 Mbit/s each way with 40 ms latency; a phone's 1.6 Mbit/s down, 750 kbit/s up
// with 150 ms), five loads each with the cache off; the frame rate at level 3 over five seconds
// at three window sizes; then one Lighthouse run on its default, a phone: its four scores, the
// largest contentful paint and the layout shift. Prints one line a figure; the figures of
// docs/web.md come from it. WebGL 2 is SwiftShader's, on the CPU, as in the tests.
"use strict";

const fs = require("node:fs");
const path = require("node:path");

const { serve, launch } = require("./browser");
const { openTimed, frameRate, median } = require("./timing");

const loads = 5;
const links = [
    ["loopback", null],
    ["10 Mbit/s, 40 ms", { offline: false, latency: 40, downloadThroughput: 10e6 / 8,
                           uploadThroughput: 10e6 / 8 }],
    ["1.6 Mbit/s, 150 ms", { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8,
                             uploadThroughput: 0.75e6 / 8 }],
];
const sizes = [
    { name: "1500 x 500 canvas", viewport: { width: 1532, height: 760 } },
    { name: "1920 x 1080", viewport: { width: 1920, height: 1080 } },
    { name: "phone 390 x 844 x 3", viewport: { width: 390, height: 844, deviceScaleFactor: 3,
                                               isMobile: true, hasTouch: true } },
];

async function lighthouseRun(browser, url) {
    const { default: lighthouse } = await import("lighthouse");
    const port = Number(new URL(browser.wsEndpoint()).port);
    const { lhr } = await lighthouse(url, { port, logLevel: "error" });
    const score = (id) => Math.round(100 * lhr.categories[id].score);
    return { performance: score("performance"), accessibility: score("accessibility"),
             bestPractices: score("best-practices"), seo: score("seo"),
             lcp: lhr.audits["largest-contentful-paint"].numericValue,
             cls: lhr.audits["cumulative-layout-shift"].numericValue,
             tbt: lhr.audits["total-blocking-time"].numericValue };
}

async function main() {
    const site = path.resolve(process.env.CUBESPHERE_SITE ||
                              path.join(__dirname, "..", "..", "build", "web", "site"));
    if (!fs.existsSync(path.join(site, "index.html"))) {
        console.error(`bench.js: no page in ${site}: run scripts/web.sh build first`);
        return 1;
    }
    const server = await serve(site);
    const browser = await launch();
    const url = `http://127.0.0.1:${server.address().port}/`;
    try {
        for (const [name, conditions] of links) {
            const runs = [];
            for (let i = 0; i < loads; ++i) {
                const run = await openTimed(browser, url, sizes[1].viewport, conditions);
                await run.page.close();
                runs.push(run);
            }
            const firsts = runs.map((r) => r.first);
            console.log(`first frame, ${name}: median ${Math.round(median(firsts))} ms, ` +
                        `${Math.round(Math.min(...firsts))} to ` +
                        `${Math.round(Math.max(...firsts))} ` +
                        `ms over ${loads} loads; ${runs[0].bytes} bytes`);
        }
        for (const size of sizes)
            console.log(`frame rate at level 3, ${size.name}: ` +
                        `${(await frameRate(browser, url, size.viewport)).toFixed(1)} FPS`);
        const audit = await lighthouseRun(browser, url);
        console.log(`Lighthouse (mobile): performance ${audit.performance}, accessibility ` +
                    `${audit.accessibility}, best practices ${audit.bestPractices}, SEO ` +
                    `${audit.seo}; largest contentful paint ${(audit.lcp / 1000).toFixed(1)} s, ` +
                    `total blocking time ${Math.round(audit.tbt)} ms, layout shift ` +
                    `${audit.cls.toFixed(3)}`);
    } finally {
        await browser.close();
        server.close();
    }
    return 0;
}

main().then((status) => process.exit(status), (error) => {
    console.error(`bench.js: ${error.message}`);
    process.exit(1);
});
