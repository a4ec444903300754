// The static server of the site (server.js): what a URL may reach, what it answers, and the one
// line of scripts/web.sh serve when its port is taken. A folder of its own, built here.
"use strict";

const { test, after } = require("node:test");
const assert = require("node:assert/strict");
const { spawnSync } = require("node:child_process");
const fs = require("node:fs");
const http = require("node:http");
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

function get(port, url, method = "GET") {
    return new Promise((resolve, reject) => {
        const request = http.request({ host: "127.0.0.1", port, path: url, method }, (response) => {
            const chunks = [];
            response.on("data", (chunk) => chunks.push(chunk));
            response.on("end", () => resolve({ status: response.statusCode,
                                               type: response.headers["content-type"],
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
