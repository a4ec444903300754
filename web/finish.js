// Finishes a page of the site after emscripten has linked it (cmake/Web.cmake):
//
//   node web/finish.js SITE NAME
//
// writes the size of NAME.js and NAME.wasm together into NAME.html's data-program-bytes attribute
// (the page's progress bar counts the program's bytes as they arrive, decoded, so it is true
// whatever encoding a server chose), then writes NAME.html, NAME.js and NAME.wasm precompressed beside themselves,
// .br (brotli, quality 11) and .gz (gzip, level 9, no name or time: the same bytes every build).
// web/server.js sends them. Silent on success; one line and status 1 on failure.
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const zlib = require("node:zlib");

function finish(site, name) {
    const file = (extension) => path.join(site, name + extension);
    const html = file(".html");
    const page = fs.readFileSync(html, "utf8");
    const attribute = /data-program-bytes="[^"]*"/;
    if (!attribute.test(page))
        throw new Error(`${html} has no data-program-bytes attribute to fill in`);
    const size = fs.statSync(file(".js")).size + fs.statSync(file(".wasm")).size;
    fs.writeFileSync(html, page.replace(attribute, `data-program-bytes="${size}"`));
    for (const extension of [".html", ".js", ".wasm"]) {
        const body = fs.readFileSync(file(extension));
        fs.writeFileSync(file(extension) + ".gz", zlib.gzipSync(body, { level: 9 }));
        fs.writeFileSync(file(extension) + ".br", zlib.brotliCompressSync(body, {
            params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11,
                      [zlib.constants.BROTLI_PARAM_SIZE_HINT]: body.length } }));
    }
}

const [site, name] = process.argv.slice(2);
if (!site || !name) {
    console.error("usage: finish.js SITE NAME");
    process.exit(2);
}
try {
    finish(site, name);
} catch (error) {
    console.error(`finish.js: ${error.message}`);
    process.exit(1);
}
