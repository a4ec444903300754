// A static server for the page's site folder on 127.0.0.1, for the browser tests, the screenshot
// tool and `scripts/web.sh` (serve). Only the files inside the folder are served: no listing,
// no path out of it, nothing but GET and HEAD.
//
//   node tests/web/server.js FOLDER PORT
//
// prints "Serving the page on http://127.0.0.1:PORT/ (Ctrl-C ends)" once the port is bound, or
// one line saying why it cannot be, and exits 1.
"use strict";

const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");

const types = { ".html": "text/html; charset=utf-8", ".js": "text/javascript",
                ".wasm": "application/wasm", ".gz": "application/gzip", ".txt": "text/plain",
                ".json": "application/json" };

// The file of `folder` that `url` names, or null.
function fileFor(folder, url) {
    let name;
    try {
        name = decodeURIComponent(new URL(url, "http://127.0.0.1").pathname);
    } catch (error) {
        return null;  // a malformed escape
    }
    const file = path.join(folder, name === "/" ? "index.html" : name);
    if (!file.startsWith(folder + path.sep))
        return null;
    try {
        return fs.statSync(file).isFile() ? file : null;
    } catch (error) {
        return null;
    }
}

// Serves `folder` on `port` of 127.0.0.1 (0: a free one); resolves to the server, whose
// address() gives the port, or rejects with the listen error.
function serve(folder, port = 0) {
    folder = path.resolve(folder);
    const server = http.createServer((request, response) => {
        if (request.method !== "GET" && request.method !== "HEAD") {
            response.writeHead(405, { Allow: "GET, HEAD" }).end();
            return;
        }
        const file = fileFor(folder, request.url);
        if (!file) {
            response.writeHead(404, { "Content-Type": "text/plain" }).end("Not found\n");
            return;
        }
        response.writeHead(200, {
            "Content-Type": types[path.extname(file)] || "application/octet-stream",
            "Content-Length": fs.statSync(file).size,
            "Cache-Control": "no-cache" });
        if (request.method === "HEAD") {
            response.end();
            return;
        }
        fs.createReadStream(file).on("error", () => response.destroy()).pipe(response);
    });
    return new Promise((resolve, reject) => {
        server.once("error", reject);
        server.listen(port, "127.0.0.1", () => resolve(server));
    });
}

module.exports = { serve, fileFor };

if (require.main === module) {
    const [folder, port] = process.argv.slice(2);
    if (!folder || !/^\d+$/.test(port || "")) {
        console.error("usage: server.js FOLDER PORT");
        process.exit(2);
    }
    serve(folder, Number(port)).then((server) => {
        console.log(`Serving the page on http://127.0.0.1:${server.address().port}/ (Ctrl-C ends)`);
    }, (error) => {
        const why =
            error.code === "EADDRINUSE" ? `port ${port} is in use (set CUBESPHERE_WEB_PORT to another)`
            : error.code === "EACCES" ? `port ${port} is not allowed for this user`
            : error.message;
        console.error(`scripts/web.sh: cannot serve on 127.0.0.1:${port}: ${why}`);
        process.exit(1);
    });
}
