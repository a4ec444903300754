// Lighthouse, the audit web developers run on a page (pinned in package-lock.json), against the
// site served from 127.0.0.1 in Debian's chromium: accessibility and best practices must score
// 100, SEO at least 90. One run, on Lighthouse's default (a phone). Its report goes to
// CUBESPHERE_ARTIFACTS/lighthouse.html, and to CUBESPHERE_LIGHTHOUSE_REPORT when that names a
// file (docs/lighthouse.html is made so: scripts/web.sh lighthouse).
"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");

const { serve, launch } = require("./browser");

const root = path.resolve(__dirname, "..", "..");
const site = path.resolve(process.env.CUBESPHERE_SITE || path.join(root, "build", "web", "site"));
const artifacts =
    process.env.CUBESPHERE_ARTIFACTS || fs.mkdtempSync(path.join(os.tmpdir(), "cubesphere-web-"));

// category -> the lowest score allowed, 0 to 1
const wanted = { "accessibility": 1, "best-practices": 1, "seo": 0.9 };

test("Lighthouse: accessibility and best practices 100, SEO at least 90", async (t) => {
    assert.ok(fs.existsSync(path.join(site, "index.html")),
              `no page in ${site}: run scripts/web.sh build first`);
    const { default: lighthouse } = await import("lighthouse");
    const server = await serve(site);
    const browser = await launch();
    try {
        const port = Number(new URL(browser.wsEndpoint()).port);
        const url = `http://127.0.0.1:${server.address().port}/`;
        const result = await lighthouse(url, { port, output: "html", logLevel: "error",
                                               onlyCategories: Object.keys(wanted) });
        fs.mkdirSync(artifacts, { recursive: true });
        const files = [path.join(artifacts, "lighthouse.html")];
        if (process.env.CUBESPHERE_LIGHTHOUSE_REPORT)
            files.push(path.resolve(process.env.CUBESPHERE_LIGHTHOUSE_REPORT));
        for (const file of files)
            fs.writeFileSync(file, result.report);
        t.diagnostic(`report: ${files.join(", ")}`);

        const lhr = result.lhr;
        assert.deepEqual(lhr.runtimeError, undefined, "Lighthouse ran the page");
        for (const [id, least] of Object.entries(wanted)) {
            const category = lhr.categories[id];
            const failed = category.auditRefs
                .map((ref) => lhr.audits[ref.id])
                .filter((audit) => audit.score !== null && audit.score < 1)
                .map((audit) => `${audit.id} (${audit.score}): ${audit.title}`);
            t.diagnostic(`${category.title}: ${Math.round(100 * category.score)}`);
            assert.ok(category.score >= least,
                      `${category.title} ${Math.round(100 * category.score)}, wanted at least ` +
                      `${100 * least}; below 1:\n  ${failed.join("\n  ")}`);
        }
    } finally {
        await browser.close();
        server.close();
    }
});
