// The dashboard under load: 5,000 todos that another program wrote into the
// calendar folder are listed, the list stays usable and shows them all on
// request.

import {after, before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {Quenbo, openPage, mainText, shows, eventually, PATIENCE} from './harness.mjs';

const COUNT = 5000;

// The collection whose displayname is `name`.
function collection(q, name) {
  const account = path.join(q.home, 'calendars', 'local');
  for (const folder of fs.readdirSync(account)) {
    const file = path.join(account, folder, 'displayname');
    if (fs.existsSync(file) && fs.readFileSync(file, 'utf8').trim() === name) return path.join(account, folder);
  }
  throw new Error(`no collection named ${name}`);
}

// Writes todos as another calendar program would: each file whole, renamed into place.
function writeTodos(folder, count) {
  const stamp = '20260101T090000Z';
  for (let i = 0; i < count; i += 1) {
    const uid = `many-${String(i).padStart(5, '0')}`;
    const text = ['BEGIN:VCALENDAR', 'VERSION:2.0', 'PRODID:-//Test//Many//EN', 'BEGIN:VTODO', `UID:${uid}`,
                  `DTSTAMP:${stamp}`, `SUMMARY:Bulk todo ${i}`, 'END:VTODO', 'END:VCALENDAR', ''].join('\r\n');
    const temp = path.join(folder, `.${uid}.tmp`);
    fs.writeFileSync(temp, text);
    fs.renameSync(temp, path.join(folder, `${uid}.ics`));
  }
}

// The rows the list draws (counted in the page: a handle for each of
// thousands of rows would cost more than drawing them).
function rowCount(page) {
  return page.evaluate(() => document.querySelectorAll('main li.row').length);
}

export const manyEntriesTests = () => describe('many entries', {concurrency: 1}, () => {
  let q;

  // The first start makes the calendar folder and its lists; the todos are
  // written while the program is stopped, and the second start reads them
  // all (the live road is the dashboard's test of a message from the phone).
  before(async () => {
    q = await new Quenbo().start();
    assert.equal(await q.stop(), 0, q.log);
    writeTodos(collection(q, 'Todos'), COUNT);
    await q.start();
  });

  // Its clean exit is checked elsewhere; with 5,000 entries a sanitizer
  // build takes long to check its memory on the way out.
  after(async () => {
    if (q) {
      await q.kill();
      q.remove();
    }
  });

  test('5,000 todos are listed and the list stays usable', async () => {
    const page = await openPage(q.url('todos'));
    await shows(page, `Show all ${COUNT}`);
    assert.equal(await rowCount(page), 300);
    // The page still answers: the add field takes typing at once.
    await page.type('form.add input[name="title"]', 'still typing');
    assert.equal(await page.$eval('form.add input[name="title"]', (i) => i.value), 'still typing');
    await page.click('button.more-rows');
    await eventually(async () => (await rowCount(page)) === COUNT, PATIENCE, 'every row');
    assert.ok((await mainText(page)).includes(`Bulk todo ${COUNT - 1}`));
    await page.close();
  });
});
