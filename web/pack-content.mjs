// Packs a content folder into the one JSON file the page loads before the game starts:
// every .json under it verbatim, and each SVG reduced to its root element, which is all the
// platform reads from art (the sprite sizes). The browser fetches the real art per scene.
//   node web/pack-content.mjs CONTENT_DIR OUT.json [ART_DIR]
import { readdirSync, readFileSync, writeFileSync, mkdirSync, statSync } from 'node:fs';
import { join, relative, dirname, sep } from 'node:path';

export function packContent(contentDir, artDir = join(contentDir, 'art')) {
  const files = {};
  const walk = (dir) => {
    for (const name of readdirSync(dir).sort()) {
      const full = join(dir, name);
      if (statSync(full).isDirectory()) walk(full);
      else if (name.endsWith('.json')) files[relative(contentDir, full).split(sep).join('/')] = readFileSync(full, 'utf8');
    }
  };
  walk(contentDir);
  let arts = [];
  try { arts = readdirSync(artDir).filter((n) => n.endsWith('.svg')).sort(); } catch { /* no art yet */ }
  for (const name of arts) {
    const text = readFileSync(join(artDir, name), 'utf8');
    const open = text.indexOf('<svg');
    const close = open < 0 ? -1 : text.indexOf('>', open);
    // A file without a root element stays out, so the platform reports it as it would natively.
    if (close < 0) continue;
    const root = text.slice(open, close).replace(/\/$/, '');
    files[`art/${name}`] = `${root}></svg>\n`;
  }
  return { files };
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [contentDir, out, artDir] = process.argv.slice(2);
  if (!contentDir || !out) {
    console.error('usage: node web/pack-content.mjs CONTENT_DIR OUT.json [ART_DIR]');
    process.exit(2);
  }
  mkdirSync(dirname(out), { recursive: true });
  writeFileSync(out, JSON.stringify(packContent(contentDir, artDir)));
}
