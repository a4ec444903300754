// A .glb with its picture in a real browser: cubesphere-export writes the smooth level-3 sphere
// with PICTURE as its material, a server on 127.0.0.1 only serves view_glb.html, the file and
// three.js (node_modules), and headless chromium opens the page, where three.js's GLTFLoader
// loads the file and the picture is decoded. The page's line must say that the mesh is textured
// with a picture of PICTURE's size; the Khronos validator must report no issue at all. With a
// last argument, a screenshot of the page is saved there as well (docs/images/export-glb.png):
//   node view_glb.mjs TOOL PICTURE WIDTHxHEIGHT WORKDIR [SCREENSHOT.png]
import { execFile, execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFile, readFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import { basename, dirname, extname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import validator from 'gltf-validator';

const [tool, picture, size, work, screenshot] = process.argv.slice(2);
if (!work || !/^\d+x\d+$/.test(size)) {
  console.error('usage: node view_glb.mjs TOOL PICTURE WIDTHxHEIGHT WORKDIR [SCREENSHOT.png]');
  process.exit(2);
}
const here = dirname(fileURLToPath(import.meta.url));
rmSync(work, { recursive: true, force: true });
mkdirSync(work, { recursive: true });
copyFileSync(picture, join(work, basename(picture)));
execFileSync(tool, ['--smooth', '-s', '3', '--material', basename(picture), '-o',
                    join(work, 'sphere.glb')], { stdio: 'inherit' });
const failures = [];

const report = await validator.validateBytes(new Uint8Array(readFileSync(join(work, 'sphere.glb'))));
const issues = report.issues;
console.log(`validator: ${issues.numErrors} errors, ${issues.numWarnings} warnings, ` +
            `${issues.numInfos} infos, ${issues.numHints} hints`);
if (issues.numErrors + issues.numWarnings + issues.numInfos + issues.numHints !== 0) {
  failures.push(`validator: ${JSON.stringify(issues.messages)}`);
}

const files = { '/view_glb.html': join(here, 'view_glb.html'), '/sphere.glb': join(work, 'sphere.glb') };
const types = { '.html': 'text/html', '.js': 'text/javascript', '.glb': 'model/gltf-binary' };
const server = http.createServer((request, response) => {
  const path = new URL(request.url, 'http://127.0.0.1').pathname;
  const file = path.startsWith('/three/') && !path.includes('..')
    ? join(here, 'node_modules', path) : files[path];
  readFile(file ?? '', (error, data) => {
    response.writeHead(error ? 404 : 200, { 'Content-Type': types[extname(file ?? '')] ?? 'application/octet-stream' });
    response.end(error ? '' : data);
  });
});
await new Promise((done) => server.listen(0, '127.0.0.1', done));
const [pictureWidth, pictureHeight] = size.split('x');
const url = `http://127.0.0.1:${server.address().port}/view_glb.html?width=640&height=480`;
// WebGL without a GPU (ANGLE on SwiftShader); no network but this server.
const chromium = (...args) => new Promise((done, fail) => {
  const flags = ['--headless=new', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
                 '--use-gl=angle', '--disable-background-networking', '--disable-component-update',
                 '--disable-sync', '--no-first-run', `--user-data-dir=${join(work, 'profile')}`,
                 '--virtual-time-budget=30000', '--window-size=640,480', '--hide-scrollbars'];
  if (process.getuid?.() === 0) {
    flags.push('--no-sandbox');  // chromium refuses to start as root with its sandbox
  }
  execFile(process.env.CUBESPHERE_CHROMIUM ?? 'chromium', [...flags, ...args, url],
           { encoding: 'utf8', timeout: 120000, maxBuffer: 1 << 24 },
           (error, stdout) => (error ? fail(error) : done(stdout)));
});
try {
  const dom = await chromium('--dump-dom');
  const line = /<pre id="result">([^<]*)<\/pre>/.exec(dom)?.[1] ?? `no result in ${dom.slice(0, 400)}`;
  console.log(`chromium, three.js GLTFLoader: ${line}`);
  const want = `textured ${pictureWidth} x ${pictureHeight}, 768 triangles`;
  if (line !== want) {
    failures.push(`the page says "${line}", want "${want}"`);
  }
  if (screenshot) {
    await chromium(`--screenshot=${resolve(screenshot)}`);
    console.log(`screenshot: ${resolve(screenshot)}`);
  }
} finally {
  server.close();
}
rmSync(work, { recursive: true, force: true });
if (failures.length > 0) {
  console.error(failures.join('\n'));
  process.exit(1);
}
