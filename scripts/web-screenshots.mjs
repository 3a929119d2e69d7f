// The drawing half of scripts/web-screenshots: starts the program in a
// temporary data folder, makes a few entries and saves each view as PNG.

import path from 'node:path';
import {Quenbo, seed, openPage, closeBrowser, eventually} from '../tests/web/harness.mjs';

const out = process.argv[2];
const views = ['today', 'reminders', 'todos', 'tasks', 'cal', 'links', 'notes', 'notes/1', 'search',
               'search?tag=camping', 'ask', 'activity', 'health', 'settings'];
const q = await new Quenbo().start();
try {
  await seed(q);
  await q.api('POST', '/api/ask', {text: 'what is on tomorrow?'});
  let written = 0;
  for (const view of views) {
    const [route, tag] = view.split('?tag=');
    for (const [suffix, options] of [['light', {}], ['dark', {dark: true}], ['320', {width: 320, height: 640}]]) {
      const page = await openPage(q.url(route, tag), options);
      // Drawn once the view has asked for its data and shows it.
      await eventually(() => page.evaluate(() => !document.querySelector('main .loading') &&
                                                  document.querySelector('main h1') !== null), 20000, view);
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 400)));
      const file = path.join(out, `web-${view.replace(/[/?=]/g, '-')}-${suffix}.png`);
      await page.screenshot({path: file, fullPage: true});
      written += 1;
      await page.close();
    }
  }
  console.log(`${written} screenshots in ${out}`);
} finally {
  await closeBrowser();
  await q.stop();
  q.remove();
}
