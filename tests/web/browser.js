// What the browser tests and the screenshot tool share: a static server for the site on
// 127.0.0.1, and Debian's chromium started headless with WebGL 2 in software.
"use strict";

const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");
const puppeteer = require("puppeteer-core");

const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
                ".data": "application/octet-stream" };

// Serves the files of `folder` on a free port of 127.0.0.1; resolves to the server, whose
// address() gives the port.
function serve(folder) {
    const server = http.createServer((request, response) => {
        const name = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
        const file = path.join(folder, name === "/" ? "index.html" : name);
        if (!file.startsWith(folder + path.sep) || !fs.existsSync(file)) {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, { "Content-Type": types[path.extname(file)] || "text/plain" });
        fs.createReadStream(file).pipe(response);
    });
    return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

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

function launch() {
    const args = [
        // WebGL 2 without a GPU: ANGLE on SwiftShader.
        "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--use-gl=angle",
        // Nothing but the page: this machine's network is closed.
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--disable-quic", "--no-first-run",
    ];
    if (process.getuid && process.getuid() === 0)
        args.push("--no-sandbox");  // chromium refuses to start as root with its sandbox
    return puppeteer.launch({ executablePath: findChromium(), headless: true, args });
}

module.exports = { serve, launch };
