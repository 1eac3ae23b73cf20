// Lighthouse (mobile, simulated throttling, as its defaults are) on the built page in headless
// Chromium: the performance score, total blocking time, long tasks and time to interactive,
// and the audits of the page's head a phone's browser reads (viewport, description), the
// median over a few fresh runs, each from an empty cache.
//   node bench/lighthouse.mjs [RUNS]        (needs build-web/site and chromium)
import lighthouse from 'lighthouse';
import * as chromeLauncher from 'chrome-launcher';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { siteBuilt, startServer, chromiumPath } from '../web/tests/support.mjs';

const runs = Math.max(1, parseInt(process.argv[2] || '3', 10));
if (!siteBuilt() || !chromiumPath()) {
  console.error('lighthouse: needs the web build (cmake --preset web && cmake --build --preset web) and chromium');
  process.exit(2);
}

const server = await startServer();
const reports = [];
try {
  for (let i = 0; i < runs; i++) {
    const profile = mkdtempSync(join(tmpdir(), 'tb-lighthouse-'));
    const chrome = await chromeLauncher.launch({
      chromePath: chromiumPath(), userDataDir: profile,
      // No sandbox: a container's root cannot have one, and the page is our own.
      chromeFlags: ['--headless=new', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync'],
    });
    try {
      const result = await lighthouse(server.url, {
        port: chrome.port, output: 'json', logLevel: 'error',
        onlyCategories: ['performance', 'accessibility', 'best-practices', 'seo'],
      });
      reports.push(result.lhr);
    } finally {
      await chrome.kill();
      rmSync(profile, { recursive: true, force: true });
    }
  }
} finally {
  await server.close();
}

const median = (list) => {
  const v = list.filter((x) => typeof x === 'number').sort((a, b) => a - b);
  return v.length ? v[v.length >> 1] : null;
};
const audit = (lhr, id) => lhr.audits[id] || {};
const score = (category) => median(reports.map((r) => Math.round((r.categories[category]?.score ?? NaN) * 100)));
console.log(JSON.stringify({
  runs,
  lighthouse: reports[0]?.lighthouseVersion,
  formFactor: reports[0]?.configSettings.formFactor,
  performance: score('performance'),
  accessibilityScore: score('accessibility'),
  bestPracticesScore: score('best-practices'),
  seoScore: score('seo'),
  totalBlockingTimeMs: median(reports.map((r) => audit(r, 'total-blocking-time').numericValue)),
  timeToInteractiveMs: median(reports.map((r) => audit(r, 'interactive').numericValue)),
  firstContentfulPaintMs: median(reports.map((r) => audit(r, 'first-contentful-paint').numericValue)),
  largestContentfulPaintMs: median(reports.map((r) => audit(r, 'largest-contentful-paint').numericValue)),
  longTasks: median(reports.map((r) => audit(r, 'long-tasks').details?.items?.length ?? 0)),
  longestTaskMs: median(reports.map((r) => Math.max(0, ...(audit(r, 'long-tasks').details?.items ?? []).map((t) => t.duration)))),
  metaViewport: reports.every((r) => audit(r, 'meta-viewport').score === 1),
  metaDescription: reports.every((r) => audit(r, 'meta-description').score === 1),
  // The last run's long tasks (start and length in ms, as the simulated phone would take them).
  longTasksLastRun: (audit(reports.at(-1), 'long-tasks').details?.items ?? [])
    .map((t) => `${Math.round(t.startTime)} +${Math.round(t.duration)} ${t.url.replace(/^.*\//, '')}`),
  // Each audit short of full marks in the last run, to see what to mend.
  failing: Object.values(reports.at(-1)?.audits ?? {})
    .filter((a) => typeof a.score === 'number' && a.score < 0.9 && a.scoreDisplayMode !== 'informative')
    .map((a) => `${a.id}: ${a.displayValue ?? a.score}`),
}, null, 1));
