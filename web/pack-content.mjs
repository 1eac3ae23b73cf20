// Packs a content folder into the one file the page (and a phone) reads the whole game from:
// every .json and .svg under it, byte for byte as tinybuilder-pack writes it (the format is
// described in src/content/content_files.h).
//   node web/pack-content.mjs CONTENT_DIR OUT.pack
import { readdirSync, readFileSync, writeFileSync, mkdirSync, renameSync, statSync } from 'node:fs';
import { join, relative, dirname, sep } from 'node:path';

// { 'scenes/1-demolition.json': Buffer, ... } for every packable file under the folder.
export function contentFiles(contentDir) {
  const files = {};
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const full = join(dir, name);
      if (statSync(full).isDirectory()) walk(full);
      else if (name.endsWith('.json') || name.endsWith('.svg'))
        files[relative(contentDir, full).split(sep).join('/')] = readFileSync(full);
    }
  };
  walk(contentDir);
  return files;
}

export function writePack(files) {
  // Byte order of the paths, as the native side sorts them.
  const paths = Object.keys(files).sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));
  const bodies = paths.map((p) => Buffer.from(files[p]));
  const head = 'tinybuilder-pack 1\n' + paths.map((p, i) => `${bodies[i].length} ${p}\n`).join('') + '\n';
  return Buffer.concat([Buffer.from(head), ...bodies]);
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [contentDir, out] = process.argv.slice(2);
  if (!contentDir || !out) {
    console.error('usage: node web/pack-content.mjs CONTENT_DIR OUT.pack');
    process.exit(2);
  }
  mkdirSync(dirname(out), { recursive: true });
  writeFileSync(out + '.partial', writePack(contentFiles(contentDir)));
  renameSync(out + '.partial', out);
}
