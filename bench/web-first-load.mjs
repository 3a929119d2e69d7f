// The dashboard's first load, by hand (not in CI): the real program with
// 1,000 open items, opened in Chromium over loopback in a fresh browser
// context each time (nothing cached). For each view it reports, from the
// moment the page was requested, when the HTML had arrived, when the
// document was ready and when the view showed its data (usable), as the
// median and the slowest of the runs. The goal: usable within 300 ms.
//
//   node bench/web-first-load.mjs [runs]      (default 15)
//
// The program is QUENBO_PROGRAM (default build/release/src/app/quenbo, made
// with: cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release &&
// cmake --build build/release --target quenbo quenbo-messages).

import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {Quenbo, launchBrowser, closeBrowser, eventually} from '../tests/web/harness.mjs';

const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');
process.env.QUENBO_PROGRAM ||= path.join(root, 'build/release/src/app/quenbo');
process.env.QUENBO_MESSAGES_PROGRAM ||= path.join(path.dirname(process.env.QUENBO_PROGRAM), 'quenbo-messages');
const runs = Number(process.argv[2] || 15);
const ITEMS = 1000;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const q = await new Quenbo().start();
try {
  const started = Date.now();
  for (let i = 0; i < ITEMS; i += 1) {
    const kind = ['reminder', 'todo', 'task'][i % 3];
    const due = new Date(Date.now() + (i % 40) * 86400000);
    await q.api('POST', '/api/items', {
      kind, title: `Entry number ${i} with a title of a usual length`, tags: i % 5 ? [] : ['bench'],
      due: kind === 'todo' ? undefined : due.toISOString().replace(/\.\d{3}Z$/, 'Z'),
      dueHasTime: false, allDay: false, highPriority: i % 17 === 0});
  }
  console.log(`${ITEMS} items made in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  const weight = (folder) => fs.readdirSync(folder, {withFileTypes: true}).reduce((sum, entry) =>
    sum + (entry.isDirectory() ? weight(path.join(folder, entry.name)) : fs.statSync(path.join(folder, entry.name)).size), 0);
  console.log(`static files: ${(weight(path.join(root, 'web')) / 1024).toFixed(1)} KB`);

  const browser = await launchBrowser();
  console.log('view        html(ms)  ready(ms)  usable(ms)   [median / slowest of', runs, 'runs]');
  for (const view of ['today', 'reminders', 'todos', 'tasks']) {
    const figures = {html: [], ready: [], usable: []};
    for (let run = 0; run < runs; run += 1) {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await page.goto(q.url(view), {waitUntil: 'domcontentloaded'});
      const usable = await eventually(() => page.evaluate(() => {
        const mark = performance.getEntriesByName('quenbo-ready')[0];
        return mark ? mark.startTime : null;
      }), 20000, `${view} to show its data`);
      const nav = await page.evaluate(() => JSON.parse(JSON.stringify(performance.getEntriesByType('navigation')[0])));
      figures.html.push(nav.responseEnd - nav.requestStart + (nav.requestStart - nav.startTime));
      figures.ready.push(nav.domContentLoadedEventEnd);
      figures.usable.push(usable);
      await context.close();
    }
    const show = (values) => `${median(values).toFixed(0).padStart(5)} / ${Math.max(...values).toFixed(0).padStart(4)}`;
    console.log(`${view.padEnd(10)} ${show(figures.html)}  ${show(figures.ready)}  ${show(figures.usable)}`);
  }
} finally {
  await closeBrowser();
  await q.stop();
  q.remove();
}
