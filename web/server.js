// The page's server: the site folder on 127.0.0.1, for `scripts/web.sh` (serve), the browser
// tests and the screenshot tool. Only the files inside the folder are served: no listing, no
// path out of it, nothing but GET and HEAD. A file with a precompressed copy beside it (web/
// finish.js writes NAME.br and NAME.gz) is sent as that copy, with Content-Encoding, to a browser
// that takes the encoding. Every answer carries an ETag and Last-Modified; a repeat visit gets
// 304 and no body. A connection that sends nothing, or a request that never ends, is closed.
//
//   node web/server.js FOLDER PORT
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

// The encodings of the precompressed copies, in the order they are preferred.
const encodings = [["br", ".br"], ["gzip", ".gz"]];

// The time allowed to a connection: from its start to its request's headers, to the whole
// request, and idle between requests.
const limits = { headers: 10000, request: 30000, idle: 5000 };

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

// The encodings a request's Accept-Encoding takes ("br;q=0" refuses br).
function accepted(header) {
    const taken = new Set();
    for (const part of (header || "").split(",")) {
        const [name, ...parameters] = part.trim().toLowerCase().split(";");
        const q = parameters.map((p) => p.trim()).find((p) => p.startsWith("q="));
        if (name && !(q && Number(q.slice(2)) === 0))
            taken.add(name);
    }
    return taken;
}

// What to send for `file`: the file itself or its precompressed copy.
function variant(file, acceptEncoding) {
    const taken = accepted(acceptEncoding);
    for (const [encoding, extension] of encodings) {
        if (!taken.has(encoding) && !taken.has("*"))
            continue;
        try {
            const stat = fs.statSync(file + extension);
            if (stat.isFile())
                return { path: file + extension, stat, encoding };
        } catch (error) {
            // no copy in this encoding
        }
    }
    return { path: file, stat: fs.statSync(file), encoding: null };
}

function etagOf(sent) {
    return `"${sent.stat.size.toString(16)}-${Math.floor(sent.stat.mtimeMs).toString(16)}` +
           `${sent.encoding ? "-" + sent.encoding : ""}"`;
}

// Whether the browser's copy is still this one (If-None-Match first, as HTTP says).
function fresh(request, etag, modified) {
    const match = request.headers["if-none-match"];
    if (match)
        return match.split(",").some((tag) => tag.trim().replace(/^W\//, "") === etag);
    const since = Date.parse(request.headers["if-modified-since"] || "");
    return !Number.isNaN(since) && Math.floor(modified / 1000) * 1000 <= since;
}

// Serves `folder` on `port` of 127.0.0.1 (0: a free one); resolves to the server, whose
// address() gives the port, or rejects with the listen error. `timeouts` changes `limits`.
function serve(folder, port = 0, timeouts = {}) {
    folder = path.resolve(folder);
    const limit = { ...limits, ...timeouts };
    const server = http.createServer({ headersTimeout: limit.headers,
                                       requestTimeout: limit.request,
                                       keepAliveTimeout: limit.idle,
                                       connectionsCheckingInterval:
                                           Math.min(1000, limit.headers / 2) },
                                     (request, response) => {
        if (request.method !== "GET" && request.method !== "HEAD") {
            response.writeHead(405, { Allow: "GET, HEAD" }).end();
            return;
        }
        const file = fileFor(folder, request.url);
        if (!file) {
            response.writeHead(404, { "Content-Type": "text/plain" }).end("Not found\n");
            return;
        }
        let sent;
        try {
            sent = variant(file, request.headers["accept-encoding"]);
        } catch (error) {
            response.writeHead(404, { "Content-Type": "text/plain" }).end("Not found\n");
            return;
        }
        const etag = etagOf(sent);
        const headers = {
            "Content-Type": types[path.extname(file)] || "application/octet-stream",
            "Cache-Control": "no-cache",
            "ETag": etag,
            "Last-Modified": sent.stat.mtime.toUTCString(),
            "Vary": "Accept-Encoding" };
        if (fresh(request, etag, sent.stat.mtimeMs)) {
            response.writeHead(304, headers).end();
            return;
        }
        if (sent.encoding)
            headers["Content-Encoding"] = sent.encoding;
        headers["Content-Length"] = sent.stat.size;
        response.writeHead(200, headers);
        if (request.method === "HEAD") {
            response.end();
            return;
        }
        if (sent.stat.size === 0) {
            response.end();
            return;
        }
        // No more than the bytes Content-Length promised: a file rewritten while it is sent would
        // otherwise run on into the next answer of a kept-alive connection.
        fs.createReadStream(sent.path, { start: 0, end: sent.stat.size - 1 })
            .on("error", () => response.destroy())
            .pipe(response);
    });
    // A connection that has sent nothing yet has no request for the timeouts above to time.
    server.on("connection", (socket) => {
        socket.setTimeout(limit.headers, () => socket.destroy());
        socket.once("data", () => socket.setTimeout(limit.request, () => socket.destroy()));
    });
    return new Promise((resolve, reject) => {
        server.once("error", reject);
        server.listen(port, "127.0.0.1", () => resolve(server));
    });
}

module.exports = { serve, fileFor, accepted };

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
