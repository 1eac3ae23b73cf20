// Writes the maskable app icon: the round truck button on a full square of sky, inside the
// middle circle that every launcher's mask keeps (four fifths of the side), so Android shows
// it whole and edge to edge instead of shrunk on a white plate.
//   node web/maskable-icon.mjs ART.svg OUT.svg
import { readFileSync, writeFileSync } from 'node:fs';

const SIDE = 512;
const KEEP = 0.72;  // the art's share of the side: a little inside the mask's safe circle

export function maskableSvg(art) {
  const inner = art.replace(/<\?xml[^>]*\?>/, '').replace(/<!--[\s\S]*?-->/g, '');
  const size = SIDE * KEEP;
  const at = (SIDE - size) / 2;
  // The art's own width and height give way to the place it takes in the square.
  const placed = inner.replace(/<svg\b([^>]*)>/, (_, attrs) =>
    `<svg${attrs.replace(/\s(width|height|x|y)="[^"]*"/g, '')} x="${at}" y="${at}" width="${size}" height="${size}">`);
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${SIDE}" height="${SIDE}" viewBox="0 0 ${SIDE} ${SIDE}">` +
    `<rect width="${SIDE}" height="${SIDE}" fill="#8fd3ff"/>${placed}</svg>\n`;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  if (process.argv.length < 4) {
    console.error('usage: node web/maskable-icon.mjs ART.svg OUT.svg');
    process.exit(2);
  }
  writeFileSync(process.argv[3], maskableSvg(readFileSync(process.argv[2], 'utf8')));
}
