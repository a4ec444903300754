// Reads the names that the tool's OBJ files and their materials give, with three.js's OBJLoader
// and MTLLoader: each mtllib line must name the material file written beside the OBJ, and each
// map_Kd the picture given, whatever the names hold (a leading '-' or space, spaces between
// words, UTF-8); names that these readers would take for another are refused by the tool with
// one line and no file. read_by_assimp.cmake reads the same names with assimp. One line a name.
//   node read_obj_names.mjs TOOL WORKDIR
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import { join, normalize } from 'node:path';
import { MTLLoader } from 'three/addons/loaders/MTLLoader.js';
import { OBJLoader } from 'three/addons/loaders/OBJLoader.js';

const [tool, work] = process.argv.slice(2);
if (!tool || !work) {
  console.error('usage: node read_obj_names.mjs TOOL WORKDIR');
  process.exit(2);
}
rmSync(work, { recursive: true, force: true });
mkdirSync(work, { recursive: true });

const written = [
  { obj: 'ball.obj', picture: '-s.bmp' },
  { obj: 'ball.obj', picture: '-clamp on.bmp' },
  { obj: 'ball.obj', picture: '-bm 2.bmp' },
  { obj: 'ball.obj', picture: ' grid.bmp' },
  { obj: 'ball.obj', picture: 'my grid 512.bmp' },
  { obj: 'ball.obj', picture: 'gr\u00fcn.bmp' },
  { obj: '-o.obj', picture: 'grid.bmp' },
  { obj: 'my ball.obj', picture: 'grid.bmp' },
];
const refused = ['grid -s 1 1 1.bmp', 'grid -o x.bmp', 'my  grid.bmp', 'grid.bmp ', 'grid\u00a0.bmp',
                 'grid\u3000.bmp'];
const failures = [];
for (const { obj, picture } of written) {
  const file = join(work, obj);
  execFileSync(tool, ['-s', '0', '--material', picture, '-o', file]);
  const objects = new OBJLoader().parse(readFileSync(file, 'utf8'));
  const library = objects.materialLibraries[0];
  const material = join(work, obj.replace(/\.obj$/, '.mtl'));
  const creator = new MTLLoader().parse(readFileSync(material, 'utf8'), '');
  const info = creator.materialsInfo.cubesphere;
  const url = info && creator.getTextureParams(info.map_kd, {}).url;
  const have = { library: normalize(join(work, library)), picture: url && normalize(join(work, url)) };
  const want = { library: material, picture: join(work, picture) };
  if (JSON.stringify(have) !== JSON.stringify(want)) {
    failures.push(`${obj} with ${JSON.stringify(picture)}: three.js reads ${JSON.stringify(have)}, ` +
                  `want ${JSON.stringify(want)}`);
  }
  console.log(`${JSON.stringify(obj)} with ${JSON.stringify(picture)}: mtllib ${JSON.stringify(library)}, ` +
              `map_Kd ${JSON.stringify(url)}`);
  rmSync(file);
  rmSync(material);
}
for (const picture of refused) {
  const file = join(work, 'refused.obj');
  const run = spawnSync(tool, ['-s', '0', '--material', picture, '-o', file], { encoding: 'utf8' });
  const lines = run.stderr.split('\n').filter((line) => line !== '');
  if (run.status !== 1 || lines.length !== 1 || existsSync(file) ||
      existsSync(join(work, 'refused.mtl'))) {
    failures.push(`${JSON.stringify(picture)}: status ${run.status}, ${JSON.stringify(run.stderr)}`);
  }
  console.log(`${JSON.stringify(picture)}: ${lines[0]}`);
}

rmSync(work, { recursive: true, force: true });
if (failures.length > 0) {
  console.error(failures.join('\n'));
  process.exit(1);
}
