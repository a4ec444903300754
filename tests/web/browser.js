// What the browser tests and the screenshot tool share: the static server for the site on
// 127.0.0.1 (server.js), and Debian's chromium started headless with WebGL 2 in software.
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const puppeteer = require("puppeteer-core");

const { serve } = require("../../web/server");

// The browser named by CUBESPHERE_CHROMIUM, else chromium (or chromium-browser) on PATH.
function findChromium() {
    if (process.env.CUBESPHERE_CHROMIUM)
        return process.env.CUBESPHERE_CHROMIUM;
    for (const name of ["chromium", "chromium-browser"]) {
        for (const folder of (process.env.PATH || "").split(path.delimiter)) {
            const candidate = path.join(folder, name);
            if (folder && fs.existsSync(candidate))
                return candidate;
        }
    }
    throw new Error("no chromium on PATH; set CUBESPHERE_CHROMIUM");
}

// `extraArgs` go to chromium as well (the tests turn WebGL 2 off with --disable-webgl2).
function launch(extraArgs = []) {
    const args = [
        // WebGL 2 without a GPU: ANGLE on SwiftShader.
        "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--use-gl=angle",
        // Nothing but the page: this machine's network is closed.
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--disable-quic", "--no-first-run",
        ...extraArgs,
    ];
    if (process.getuid && process.getuid() === 0)
        args.push("--no-sandbox");  // chromium refuses to start as root with its sandbox
    return puppeteer.launch({ executablePath: findChromium(), headless: true, args });
}

module.exports = { serve, launch, findChromium };
