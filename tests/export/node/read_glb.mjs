// Reads the tool's glTF binaries with two readers nobody here wrote: the Khronos glTF validator
// must find no error and no warning, and three.js's GLTFLoader must load one mesh with the counts
// the tool reported. Files with a picture (8, 24 and 32 bits a pixel, and 32 with masks) must
// leave the validator nothing to say at all (no unused TEXCOORD_0) and hold the picture as a PNG
// of its size and channels; view_glb.mjs opens one in a browser. Prints one line per file.
//   node read_glb.mjs TOOL WORKDIR
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import validator from 'gltf-validator';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';

const [tool, work] = process.argv.slice(2);
if (!tool || !work) {
  console.error('usage: node read_glb.mjs TOOL WORKDIR');
  process.exit(2);
}
rmSync(work, { recursive: true, force: true });
mkdirSync(work, { recursive: true });

const radius = 1.5;
const failures = [];
// Every build at a few levels in the mesh's own grid, and at level 3 in each of the others.
const runs = [];
for (const build of ['flat', 'smooth', 'weld']) {
  for (const level of [0, 1, 3, 6]) {
    runs.push({ build, level, grid: 'equal-angle' });
  }
  for (const grid of ['normalized', 'quadratic', 'spherified', 'equal-area', 'smooth-equal-area']) {
    runs.push({ build, level: 3, grid });
  }
}
for (const { build, level, grid } of runs) {
  {
    const file = join(work, `${build}-${grid}-${level}.glb`);
    const said = execFileSync(tool, [`--${build}`, '--grid', grid, '-s', String(level),
                                     '-r', String(radius), '-o', file], { encoding: 'utf8' });
    const counts = /: (\w+) build, (?:[\w-]+ grid, )?subdivision \d+, (\d+) vertices, (\d+) triangles, (\d+) indices/
      .exec(said);
    if (!counts) {
      failures.push(`${file}: the tool said ${JSON.stringify(said)}`);
      continue;
    }
    const [, kind, vertices, , indices] = counts;
    const bytes = new Uint8Array(readFileSync(file));

    const report = await validator.validateBytes(bytes, { maxIssues: 20 });
    const issues = report.issues;
    const verdict = `validator ${issues.numErrors} errors, ${issues.numWarnings} warnings, ` +
                    `${issues.numInfos} infos, ${issues.numHints} hints`;
    if (issues.numErrors !== 0 || issues.numWarnings !== 0) {
      failures.push(`${file}: ${verdict}: ${JSON.stringify(issues.messages)}`);
    }

    const gltf = await new GLTFLoader().parseAsync(bytes.buffer, '');
    const meshes = [];
    gltf.scene.traverse((object) => { if (object.isMesh) meshes.push(object); });
    const geometry = meshes.length === 1 ? meshes[0].geometry : null;
    const have = geometry ? {
      meshes: meshes.length,
      positions: geometry.attributes.position.count,
      normals: geometry.attributes.normal.count,
      uvs: geometry.attributes.uv.count,
      indices: geometry.index.count,
      indexType: geometry.index.array.constructor.name,
    } : { meshes: meshes.length };
    const want = {
      meshes: 1, positions: Number(vertices), normals: Number(vertices), uvs: Number(vertices),
      indices: Number(indices), indexType: 'Uint32Array',
    };
    if (JSON.stringify(have) !== JSON.stringify(want)) {
      failures.push(`${file}: three.js has ${JSON.stringify(have)}, want ${JSON.stringify(want)}`);
    }
    // The bounds the loader takes from the accessor's min and max: the face centres from level
    // 1 on, the cube's corners at level 0.
    const bound = level === 0 ? radius / Math.sqrt(3) : radius;
    const box = geometry?.boundingBox;
    const extent = box ? [...box.min.toArray(), ...box.max.toArray()] : [];
    if (extent.length !== 6 || extent.some((v, k) => Math.abs(Math.abs(v) - bound) > 1e-6 ||
                                                       (k < 3) !== (v < 0))) {
      failures.push(`${file}: three.js bounds ${JSON.stringify(extent)}, want +-${bound}`);
    }
    console.log(`${kind} ${grid} level ${level}: ${verdict}; three.js ${have.meshes} mesh, ` +
                `${have.positions} positions, ${have.normals} normals, ${have.uvs} uvs, ` +
                `${have.indices} indices (${have.indexType})`);
  }
}
// A BMP of width x height pixels, bottom row first, rows padded to 4 bytes: uncompressed, or
// with masks (red, green, blue, alpha) in a 108-byte BITMAPV4HEADER, compression BI_BITFIELDS.
function bmp(width, height, bits, masks) {
  const stride = Math.ceil((width * bits) / 32) * 4;
  const palette = bits === 8 ? 1024 : 0;
  const info = masks ? 108 : 40;
  const offset = 14 + info + palette;
  const file = Buffer.alloc(offset + stride * height);
  file.write('BM', 0, 'latin1');
  file.writeUInt32LE(file.length, 2);
  file.writeUInt32LE(offset, 10);
  file.writeUInt32LE(info, 14);
  file.writeInt32LE(width, 18);
  file.writeInt32LE(height, 22);
  file.writeUInt16LE(1, 26);
  file.writeUInt16LE(bits, 28);
  if (masks) {
    file.writeUInt32LE(3, 30);
    masks.forEach((mask, k) => file.writeUInt32LE(mask, 54 + 4 * k));
  }
  for (let k = 0; k < stride * height; ++k) {
    file[offset + k] = (k * 7) & 0xFF;
  }
  return file;
}
// A 32-bit pixel's fourth byte is unused without masks: the picture is opaque RGB.
for (const { name, bits, masks, format } of [
  { name: '8-bit', bits: 8, format: 'luminance' },
  { name: '24-bit', bits: 24, format: 'rgb' },
  { name: '32-bit', bits: 32, format: 'rgb' },
  { name: '32-bit RGBA-masked', bits: 32, masks: [0xFF, 0xFF00, 0xFF0000, 0xFF000000], format: 'rgba' },
]) {
  const [width, height] = [8, 4];  // powers of two, or the validator notes that they are not
  const picture = `${name}.bmp`;
  writeFileSync(join(work, picture), bmp(width, height, bits, masks));
  const file = join(work, `textured-${name}.glb`);
  execFileSync(tool, ['--weld', '-s', '2', '--material', picture, '-o', file]);
  const report = await validator.validateBytes(new Uint8Array(readFileSync(file)));
  const issues = report.issues;
  const image = report.info.resources.find((r) => r.pointer === '/images/0')?.image;
  const have = { errors: issues.numErrors, warnings: issues.numWarnings, infos: issues.numInfos,
                 hints: issues.numHints, materials: report.info.materialCount, image };
  const want = { errors: 0, warnings: 0, infos: 0, hints: 0, materials: 1,
                 image: { width, height, format, primaries: 'srgb', transfer: 'srgb', bits: 8 } };
  if (JSON.stringify(have) !== JSON.stringify(want)) {
    failures.push(`${file}: validator ${JSON.stringify(have)} ${JSON.stringify(issues.messages)}, ` +
                  `want ${JSON.stringify(want)}`);
  }
  console.log(`welded level 2 with a ${name} picture: validator ${JSON.stringify(have)}`);
}

rmSync(work, { recursive: true, force: true });
if (failures.length > 0) {
  console.error(failures.join('\n'));
  process.exit(1);
}
