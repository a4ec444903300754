// The page's server (web/server.js): what a URL may reach, what it answers, the precompressed
// copies and the validators, the connections it closes, and the one line of scripts/web.sh serve
// when its port is taken. A folder of its own, built here.
"use strict";

const { test, after } = require("node:test");
const assert = require("node:assert/strict");
const { spawnSync } = require("node:child_process");
const fs = require("node:fs");
const http = require("node:http");
const net = require("node:net");
const os = require("node:os");
const path = require("node:path");

const { serve, fileFor } = require("../../web/server");

// <tmp>/site/index.html, <tmp>/site/pictures.tar.gz, <tmp>/site/sub/, and <tmp>/secret.txt
// beside the site, which no URL may reach.
const top = fs.mkdtempSync(path.join(os.tmpdir(), "cubesphere-server-"));
const site = path.join(top, "site");
fs.mkdirSync(path.join(site, "sub"), { recursive: true });
fs.writeFileSync(path.join(site, "index.html"), "<!doctype html>\n");
fs.writeFileSync(path.join(site, "pictures.tar.gz"), Buffer.from([0x1f, 0x8b, 0, 0]));
fs.writeFileSync(path.join(top, "secret.txt"), "not the site's\n");
// index.js with both copies beside it, as web/finish.js writes them; data.bin with none. The
// copies' bodies say which one was sent.
fs.writeFileSync(path.join(site, "index.js"), "plain\n");
fs.writeFileSync(path.join(site, "index.js.br"), "brotli\n");
fs.writeFileSync(path.join(site, "index.js.gz"), "gzip\n");
fs.writeFileSync(path.join(site, "data.bin"), "data\n");
after(() => fs.rmSync(top, { recursive: true, force: true }));

test("URLs reach the site's files and nothing else", () => {
    // url, then the file served (in the site folder) or null
    const cases = [
        ["/", "index.html"],
        ["/index.html", "index.html"],
        ["/pictures.tar.gz?v=1#x", "pictures.tar.gz"],
        ["/missing.js", null],
        ["/sub", null],                    // a folder: no listing
        ["/sub/", null],
        ["/../secret.txt", null],
        ["/%2e%2e/secret.txt", null],
        ["/sub/%2e%2e/%2e%2e/secret.txt", null],
        ["/..%2fsecret.txt", null],
        ["/%E0%A4%A", null],               // a malformed escape
        ["//etc/passwd", null],
    ];
    for (const [url, want] of cases) {
        const have = fileFor(site, url);
        assert.equal(have, want && path.join(site, want), `${url}: have ${have}, want ${want}`);
    }
});

function get(port, url, method = "GET", headers = {}) {
    return new Promise((resolve, reject) => {
        const request = http.request({ host: "127.0.0.1", port, path: url, method, headers },
                                     (response) => {
            const chunks = [];
            response.on("data", (chunk) => chunks.push(chunk));
            response.on("end", () => resolve({ status: response.statusCode,
                                               type: response.headers["content-type"],
                                               headers: response.headers,
                                               body: Buffer.concat(chunks) }));
        });
        request.on("error", reject);
        request.end();
    });
}

test("the server listens on 127.0.0.1 and answers with the file's type, 404 or 405", async () => {
    const server = await serve(site);
    try {
        assert.equal(server.address().address, "127.0.0.1");
        const port = server.address().port;
        const cases = [
            ["GET", "/", 200, "text/html; charset=utf-8"],
            ["GET", "/pictures.tar.gz", 200, "application/gzip"],
            ["HEAD", "/index.html", 200, "text/html; charset=utf-8"],
            ["GET", "/../secret.txt", 404, "text/plain"],
            ["GET", "/%E0%A4%A", 404, "text/plain"],
            ["POST", "/", 405, undefined],
        ];
        for (const [method, url, status, type] of cases) {
            const response = await get(port, url, method);
            assert.deepEqual([response.status, response.type], [status, type], `${method} ${url}`);
        }
        assert.deepEqual((await get(port, "/pictures.tar.gz")).body,
                         Buffer.from([0x1f, 0x8b, 0, 0]));
        assert.doesNotMatch((await get(port, "/../secret.txt")).body.toString(), /not the site/);
    } finally {
        server.close();
    }
});

test("a port in use: one line, status 1, and no \"Serving\"", async () => {
    const taken = await serve(site);
    try {
        const port = String(taken.address().port);
        const run = spawnSync(process.execPath, [path.join(__dirname, "..", "..", "web", "server.js"), site, port],
                              { encoding: "utf8", timeout: 20000 });
        assert.equal(run.status, 1);
        assert.equal(run.stdout, "");
        assert.equal(run.stderr, `scripts/web.sh: cannot serve on 127.0.0.1:${port}: ` +
                                 `port ${port} is in use (set CUBESPHERE_WEB_PORT to another)\n`);
    } finally {
        taken.close();
    }
});

test("a precompressed copy goes to a browser that takes its encoding, with the file's type", async () => {
    const server = await serve(site);
    try {
        const port = server.address().port;
        // Accept-Encoding, then the encoding sent (undefined: none) and the body
        // clang-format off
        const cases = [
            ["/index.js", "gzip, deflate, br", "br", "brotli\n"],
            ["/index.js", "br", "br", "brotli\n"],
            ["/index.js", "gzip", "gzip", "gzip\n"],
            ["/index.js", "br;q=0, gzip", "gzip", "gzip\n"],
            ["/index.js", "*", "br", "brotli\n"],
            ["/index.js", "", undefined, "plain\n"],
            ["/index.js", "deflate", undefined, "plain\n"],
            ["/data.bin", "gzip, br", undefined, "data\n"],
        ];
        // clang-format on
        for (const [url, accept, encoding, body] of cases) {
            const response = await get(port, url, "GET", { "Accept-Encoding": accept });
            const have = [response.status, response.headers["content-encoding"],
                          response.body.toString(), response.headers["vary"]];
            assert.deepEqual(have, [200, encoding, body, "Accept-Encoding"],
                             `${url} with "${accept}"`);
            assert.equal(Number(response.headers["content-length"]), Buffer.byteLength(body));
        }
        const typed = await get(port, "/index.js", "GET", { "Accept-Encoding": "br" });
        assert.equal(typed.type, "text/javascript", "the type is the file's, not the copy's");
    } finally {
        server.close();
    }
});

test("validators: a repeat visit gets 304 and no body, a changed file 200 again", async () => {
    const server = await serve(site);
    try {
        const port = server.address().port;
        const first = await get(port, "/index.html");
        const { etag } = first.headers;
        const modified = first.headers["last-modified"];
        assert.match(etag, /^"[^"]+"$/);
        assert.ok(modified, "Last-Modified");
        const plain = await get(port, "/index.js");
        const brotli = await get(port, "/index.js", "GET", { "Accept-Encoding": "br" });
        assert.notEqual(plain.headers.etag, brotli.headers.etag, "one ETag an encoding");
        // request headers, then the status
        const cases = [
            [{ "If-None-Match": etag }, 304],
            [{ "If-None-Match": `"other", ${etag}` }, 304],
            [{ "If-None-Match": `W/${etag}` }, 304],
            [{ "If-None-Match": '"other"' }, 200],
            [{ "If-Modified-Since": modified }, 304],
            [{ "If-Modified-Since": "Thu, 01 Jan 1970 00:00:00 GMT" }, 200],
            [{ "If-None-Match": '"other"', "If-Modified-Since": modified }, 200],
        ];
        for (const [headers, status] of cases) {
            const response = await get(port, "/index.html", "GET", headers);
            assert.equal(response.status, status, JSON.stringify(headers));
            if (status === 304)
                assert.equal(response.body.length, 0, "no body with 304");
        }
        // The file changes: the old validator no longer matches.
        const file = path.join(site, "index.html");
        fs.writeFileSync(file, "<!doctype html>\n<title>new</title>\n");
        fs.utimesSync(file, new Date(), new Date(Date.now() + 5000));
        const changed = await get(port, "/index.html", "GET", { "If-None-Match": etag });
        assert.equal(changed.status, 200);
        assert.match(changed.body.toString(), /new/);
    } finally {
        server.close();
    }
});

// Resolves to the milliseconds until the server closed a connection that sent `bytes` and then
// nothing, or to null when it was still open after `wait` ms.
function closedAfter(port, bytes, wait) {
    return new Promise((resolve) => {
        const start = Date.now();
        const socket = net.connect(port, "127.0.0.1", () => { if (bytes) socket.write(bytes); });
        const timer = setTimeout(() => { socket.destroy(); resolve(null); }, wait);
        socket.on("data", () => {});
        socket.on("error", () => {});
        socket.on("close", () => { clearTimeout(timer); resolve(Date.now() - start); });
    });
}

test("a connection that sends nothing, or stops inside its request, is closed", async () => {
    // The server's limits made short, so that the test waits for them.
    const server = await serve(site, 0, { headers: 300, request: 600, idle: 300 });
    try {
        const port = server.address().port;
        // what the connection sends before it falls silent
        const cases = [
            ["nothing", ""],
            ["half a request line", "GET /index.ht"],
            ["headers without their end", "GET / HTTP/1.1\r\nHost: x\r\n"],
            ["a request, then nothing on the kept-alive connection", "GET / HTTP/1.1\r\nHost: x\r\n\r\n"],
        ];
        const times = await Promise.all(cases.map(([, bytes]) => closedAfter(port, bytes, 5000)));
        cases.forEach(([name], i) => assert.ok(times[i] !== null, `${name}: still open after 5 s`));
        // The limits count for each connection: new ones are answered meanwhile.
        assert.equal((await get(port, "/")).status, 200);
    } finally {
        server.close();
    }
});
