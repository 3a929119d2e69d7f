// The dashboard in a real browser against the real program: every view shows
// the entries made through the phone and the API; completing, adding and
// deleting from the page reach the calendar folder and the app database; a
// message from the phone appears on the open page by itself; a page with a
// wrong key says so; text from outside is shown as text and runs nothing.

import {after, before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  Quenbo, seed, openPage, mainText, shows, shown, statusLine, statusLines, eventually, PATIENCE,
} from './harness.mjs';

const EXPIRED = 'This dashboard page has expired. Open the dashboard again from Quenbo';
const NO_KEY = 'This address lacks the dashboard’s key. Text “dash” to yourself, or run quenbo --dashboard-url';

let q;
let made;
let stopped = false;

export const dashboardTests = () => describe('the dashboard', {concurrency: 1}, () => {
before(async () => {
  q = await new Quenbo().start();
  made = await seed(q);
});

after(async () => {
  if (q) {
    if (!stopped) assert.equal(await q.stop(), 0, q.log);
    q.remove();
  }
});

// Runs `check` on every case, at most `width` at once.
async function inTurns(cases, width, check) {
  const waiting = [...cases];
  await Promise.all(Array.from({length: width}, async () => {
    while (waiting.length) await check(waiting.shift());
  }));
}

// Nothing the page did was refused or failed, and every control it shows
// has a name that a screen reader reads out.
async function clean(page) {
  const unnamed = await page.evaluate(() => [...document.querySelectorAll('input, select, textarea, button')]
    .filter((c) => !(c.labels && c.labels.length) && !c.getAttribute('aria-label') && !c.getAttribute('aria-labelledby') &&
                   !(c.tagName === 'BUTTON' && c.textContent.trim()))
    .map((c) => c.outerHTML.slice(0, 80)));
  assert.deepEqual(unnamed, [], 'controls without a name');
  assert.deepEqual(page.record.errors, [], 'script errors');
  assert.deepEqual(page.record.console.filter((line) => /Content Security Policy|Refused/.test(line)), [],
                   'content policy refusals');
}

describe('views', () => {
  test('each view, opened at the address the program makes, shows its entries', async () => {
    const views = [
      ['today', undefined, ['Good ', 'file the taxes', 'renew the passport', 'Dentist', '8,412']],
      ['reminders', undefined, ['Call mum', 'renew the passport', '#family']],
      ['reminders', 'family', ['Call mum', 'Tagged #family']],
      ['todos', undefined, ['Buy milk', '#errands']],
      ['tasks', undefined, ['file the taxes', '#money']],
      ['cal', undefined, ['Dentist', 'Main Street 4']],
      ['links', undefined, ['Tent reviews', 'Which tent for a windy coast.', '#camping']],
      ['links', 'camping', ['Tent reviews']],
      ['notes', undefined, ['Packing list', 'The spare key is under the blue pot #home']],
      [`notes/${made.note.id}`, undefined, ['Packing list', '#camping']],
      ['search', undefined, ['Tags', '#family', '#camping']],
      ['search', 'camping', ['Tent reviews', 'Packing list']],
      ['activity', undefined, ['todo: buy milk', 'saved']],
      ['health', undefined, ['8,412', '10,234', '97.0 %', 'Download CSV']],
      ['settings', undefined, ['Alerts', 'Lists and calendars', 'Reminders']],
      ['ask', undefined, ['New conversation']],
    ];
    // A few tabs at a time, as a user with several open would have.
    await inTurns(views, 4, async ([view, tag, texts]) => {
      const page = await openPage(q.url(view, tag));
      for (const text of texts) await shows(page, text);
      // The key left the visible address and stays with the tab.
      assert.ok(!page.url().includes(q.token), `${view}: the key is still in ${page.url()}`);
      assert.equal(await page.evaluate(() => sessionStorage.getItem('quenbo.token')), q.token);
      if (tag) assert.ok(page.url().includes(`tag=${tag}`), page.url());
      await clean(page);
      await page.close();
    });
    // The filtered list leaves out what lacks the tag.
    const filtered = await openPage(q.url('reminders', 'family'));
    await shows(filtered, 'Call mum');
    assert.ok(!(await mainText(filtered)).includes('renew the passport'));
    await filtered.close();
  });

  test('a search finds entries of every kind, and the note opens whole', async () => {
    const page = await openPage(q.url('search'));
    await page.waitForSelector('input[type="search"]');
    await page.type('input[type="search"]', 'tent');
    await page.keyboard.press('Enter');
    await shows(page, 'Tent reviews');
    await shows(page, 'Packing list');
    await page.click(`a[href="#/notes/${made.note.id}"]`);
    await eventually(async () => (await page.$eval('textarea[name="text"]', (t) => t.value)).includes('headlamp'));
    await clean(page);
    await page.close();
  });

  test('the health history is drawn and downloads as CSV', async () => {
    const page = await openPage(q.url('health'));
    await shows(page, '8,412');
    assert.equal(await page.$$eval('svg.chart rect', (bars) => bars.length), 2);
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quenbo-download-'));
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: folder});
    // Clicked in the page, which a redraw between finding and clicking
    // cannot miss.
    await eventually(() => page.evaluate(() => {
      const download = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Download CSV');
      if (!download) return false;
      download.click();
      return true;
    }), PATIENCE, 'the download button');
    const file = path.join(folder, 'quenbo-health.csv');
    await eventually(() => fs.existsSync(file), PATIENCE, 'the CSV file');
    const lines = fs.readFileSync(file, 'utf8').trim().split('\n');
    assert.equal(lines[0], 'day,steps,active_kcal,spo2_percent,updated_at');
    assert.match(lines[1], /^\d{4}-\d\d-\d\d,8412,420,97\.0,/);
    assert.match(lines[2], /,10234,515,,/);
    fs.rmSync(folder, {recursive: true, force: true});
    await clean(page);
    await page.close();
  });

  test('the command line sends text to Quenbo and shows its reply', async () => {
    const page = await openPage(q.url('today'));
    await page.waitForSelector('#command-input');
    await page.type('#command-input', 'todo: water the ferns');
    await page.click('#command-form button');
    await eventually(async () => page.$eval('#reply', (r) => !r.hidden && r.textContent.length > 0));
    await eventually(() => q.calendarFileWith('water the ferns'), PATIENCE, 'the todo in the calendar folder');
    assert.equal(await page.$eval('#command-input', (i) => i.value), '');
    await page.close();
  });

  test('a question gets an answer in a conversation that can be opened again and deleted', async () => {
    const page = await openPage(q.url('ask'));
    await page.waitForSelector('textarea[name="text"]');
    await page.type('textarea[name="text"]', 'what is on tomorrow?');
    await page.click('form.ask-form button[type="submit"]');
    await eventually(async () => (await page.$$('.talk .answer')).length === 1, PATIENCE, 'the answer');
    await eventually(() => page.url().includes('#/ask/'), PATIENCE, 'the conversation in the address');
    const threads = await q.api('GET', '/api/chats');
    assert.equal(threads.length, 1);
    await page.reload({waitUntil: 'domcontentloaded'});
    await shows(page, 'what is on tomorrow?');
    await page.click(`.threads button[aria-label^="Delete"]`);
    await eventually(async () => (await q.api('GET', '/api/chats')).length === 0, PATIENCE, 'the conversation deleted');
    await clean(page);
    await page.close();
  });
});

describe('changes from the page', () => {
  test('completing, adding, editing and deleting reach the calendar folder, and undo brings back', async () => {
    const page = await openPage(q.url('todos'));
    await shows(page, 'Buy milk');
    // What the page says of an action comes and goes without moving the
    // page: a click on its way as the line shows or hides lands where aimed.
    const addButton = () => page.$eval('form.add button[type="submit"]', (b) => JSON.stringify(b.getBoundingClientRect()));
    const before = await addButton();
    await page.click('input[type="checkbox"][aria-label="Complete “Buy milk”"]');
    await eventually(() => /STATUS:COMPLETED/.test(q.calendarFileWith('Buy milk')?.text || ''), PATIENCE, 'the todo completed in its file');
    await eventually(async () => (await statusLines(page)).includes('Completed “Buy milk”.'), PATIENCE, 'the completion told');
    await page.$eval('#status', (line) => { line.hidden = false; });
    assert.equal(await addButton(), before, 'the status line moved the add form');

    await page.type('form.add input[name="title"]', 'sweep the porch');
    await page.click('form.add button[type="submit"]');
    await eventually(() => q.calendarFileWith('sweep the porch'), PATIENCE, 'the new todo in the calendar folder',
                     async () => `said: ${await statusLines(page)}`);
    await shows(page, 'sweep the porch');
    assert.equal(await page.$eval('form.add input[name="title"]', (i) => i.value), '');

    await page.click('button[aria-label="Edit “sweep the porch”"]');
    await page.waitForSelector('dialog[open] input[name="title"]');
    await page.$eval('dialog[open] input[name="title"]', (i) => { i.value = ''; });
    await page.type('dialog[open] input[name="title"]', 'sweep the back porch');
    await page.click('dialog[open] button[type="submit"]');
    await eventually(() => q.calendarFileWith('sweep the back porch'), PATIENCE, 'the new title in the file');
    await shows(page, 'sweep the back porch');

    await page.click('button[aria-label="Delete “sweep the back porch”"]');
    await eventually(() => !q.calendarFileWith('sweep the back porch'), PATIENCE, 'the file removed');
    await eventually(async () => !(await mainText(page)).includes('sweep the back porch'));
    // The live notice of the change may redraw the list before the answer
    // to the deletion is read: the page says it once that answer is in.
    await eventually(async () => (await statusLines(page)).some((line) => /^Deleted “sweep the back porch”/.test(line)),
                     PATIENCE, 'the deletion told', async () => `said: ${await statusLines(page)}`);
    await page.click('#undo');
    await eventually(() => q.calendarFileWith('sweep the back porch'), PATIENCE, 'the todo back after undo');
    await shows(page, 'sweep the back porch');
    await clean(page);
    await page.close();
  });

  test('events are added with their times and deleted from the calendar view', async () => {
    const page = await openPage(q.url('cal'));
    await shows(page, 'Dentist');
    await page.type('form.add input[name="title"]', 'Team lunch');
    await page.click('form.add summary');
    const tomorrow = new Date(Date.now() + 86400000);
    const day = `${String(tomorrow.getMonth() + 1).padStart(2, '0')}${String(tomorrow.getDate()).padStart(2, '0')}${tomorrow.getFullYear()}`;
    await page.type('form.add input[name="startDay"]', day);
    await page.type('form.add input[name="startTime"]', '1230P');
    await page.click('form.add button[type="submit"]');
    const file = await eventually(() => q.calendarFileWith('Team lunch'), PATIENCE, 'the event file');
    assert.match(file.text, /BEGIN:VEVENT/);
    await shows(page, 'Team lunch');
    await page.click('button[aria-label="Delete “Dentist”"]');
    await eventually(() => !q.calendarFileWith('Dentist'), PATIENCE, 'the event file removed');
    await clean(page);
    await page.close();
  });

  test('"Move to" in the edit dialog moves the occurrence of a repeating event that was shown', async () => {
    // A daily standup that began two days ago: every occurrence the page
    // lists is a later one than the first.
    const first = new Date(Date.now() - 2 * 86400000);
    const stamp = (date) => date.toISOString().slice(0, 10).replace(/-/g, '') + 'T030000Z';
    const folder = path.dirname(q.calendarFileWith('Team lunch').path);
    fs.writeFileSync(path.join(folder, 'daily-standup.ics'), [
      'BEGIN:VCALENDAR', 'VERSION:2.0', 'PRODID:-//test//EN', 'BEGIN:VEVENT', 'UID:daily-standup',
      `DTSTAMP:${stamp(first)}`, `DTSTART:${stamp(first)}`, `DTEND:${stamp(first).replace('T03', 'T04')}`,
      'RRULE:FREQ=DAILY;COUNT=20', 'SUMMARY:Daily standup', 'END:VEVENT', 'END:VCALENDAR', ''].join('\r\n'));
    const page = await openPage(q.url('cal'));
    const patches = [];
    page.on('request', (request) => {
      if (request.method() === 'PATCH') patches.push(JSON.parse(request.postData()));
    });
    await shows(page, 'Daily standup');
    // The second occurrence listed; clicked in the page, which a redraw
    // between finding and clicking cannot miss.
    await eventually(() => page.evaluate(() => {
      const edits = document.querySelectorAll('button[aria-label="Edit “Daily standup”"]');
      if (edits.length < 2) return false;
      edits[1].click();
      return true;
    }), PATIENCE, 'a later occurrence of the standup listed');
    await page.waitForSelector('dialog[open] input[name="when"]');
    await page.type('dialog[open] input[name="when"]', 'tomorrow 11am');
    await page.click('dialog[open] form.move button[type="submit"]');
    await eventually(() => /RECURRENCE-ID/.test(q.calendarFileWith('Daily standup').text), PATIENCE,
                     'the moved occurrence in the file');
    assert.equal(patches.length, 1);
    assert.equal(patches[0].when, 'tomorrow 11am');
    const shownStart = new Date(patches[0].occurrenceStart);
    assert.ok(shownStart > first, `the occurrence sent, ${patches[0].occurrenceStart}, is a listed one`);
    // The override is that occurrence's, not the first one's.
    const text = q.calendarFileWith('Daily standup').text;
    assert.match(text, new RegExp(`RECURRENCE-ID[^:\\r\\n]*:${stamp(shownStart)}`), text);
    assert.doesNotMatch(text, new RegExp(`RECURRENCE-ID[^:\\r\\n]*:${stamp(first)}`), text);
    await clean(page);
    await page.close();
  });

  test('notes and links are added and deleted in the app database', async () => {
    let page = await openPage(q.url('notes'));
    await shows(page, 'Packing list');
    await page.click('details.add-note summary');
    await page.type('form.note-form input[name="title"]', 'Wifi');
    await page.type('form.note-form textarea[name="text"]', 'the password is on the router #house');
    await page.click('form.note-form button[type="submit"]');
    const [note] = await eventually(() => {
      const rows = q.sqlite("SELECT id, deleted_at FROM inbox WHERE text LIKE '%on the router%'");
      return rows.length ? rows : null;
    }, PATIENCE, 'the note row');
    assert.equal(note.deleted_at, null);
    await shows(page, 'Wifi');

    await page.click(`a[href="#/notes/${note.id}"]`);
    await shown(page, `notes/${note.id}`);
    assert.ok(await page.$('.note-page textarea'), 'the note in its editor');
    assert.equal(await page.$eval('.note-page button.danger', (button) => button.textContent), 'Delete note');
    await page.click('.note-page button.danger');
    await eventually(() => q.sqlite(`SELECT deleted_at FROM inbox WHERE id = ${note.id}`)[0].deleted_at !== null, PATIENCE,
                     'the note marked deleted');

    await page.close();

    page = await openPage(q.url('links'));
    await shows(page, 'Tent reviews');
    await page.click('button[aria-label="Delete “Tent reviews”"]');
    await eventually(() => q.sqlite(`SELECT deleted_at FROM bookmarks WHERE id = ${made.link.id}`)[0].deleted_at !== null,
                     PATIENCE, 'the link marked deleted');
    // The row is marked before the answer that offers the undo is read.
    await eventually(() => page.$eval('#undo', (b) => !b.disabled), PATIENCE, 'the undo offered');
    await page.click('#undo');
    await eventually(() => q.sqlite(`SELECT deleted_at FROM bookmarks WHERE id = ${made.link.id}`)[0].deleted_at === null,
                     PATIENCE, 'the link back after undo');
    await clean(page);
    await page.close();
  });

  test('a change made without its undo record is shown as made, with the cause and no undo', async () => {
    for (const title of ['oil the hinges', 'wax the floor', 'sand the door']) {
      await q.api('POST', '/api/items', {kind: 'todo', title, tags: [], dueHasTime: false, allDay: false, highPriority: false});
    }
    const page = await openPage(q.url('todos'));
    await shows(page, 'wax the floor');
    // A deletion with its undo record offers the undo…
    await page.click('button[aria-label="Delete “oil the hinges”"]');
    await eventually(() => page.$eval('#undo', (b) => !b.disabled), PATIENCE, 'the undo offered');
    q.refuseUndoRecords();
    try {
      // …one without it is made all the same: gone from the folder and the
      // page, told with its cause, and no undo is offered, not even the older one.
      await page.click('button[aria-label="Delete “wax the floor”"]');
      await eventually(async () => /^Deleted “wax the floor”, but it can't be undone: disk I\/O error/.test(await statusLine(page)),
                       PATIENCE, 'the line', async () => `status: ${await statusLine(page)}`);
      assert.ok(!q.calendarFileWith('wax the floor'));
      await eventually(async () => !(await mainText(page)).includes('wax the floor'), PATIENCE, 'the row gone');
      assert.equal(await page.$eval('#undo', (b) => b.disabled), true);
      // A completion stays ticked and in its file…
      await page.click('input[type="checkbox"][aria-label="Complete “sand the door”"]');
      await eventually(async () => /^Completed “sand the door”, but it can't be undone: disk I\/O error/.test(await statusLine(page)),
                       PATIENCE, 'the completion line', async () => `status: ${await statusLine(page)}`);
      assert.match(q.calendarFileWith('sand the door')?.text || '', /STATUS:COMPLETED/);
      // …and an added entry is listed, its field emptied for the next one.
      await page.type('form.add input[name="title"]', 'paint the door');
      await page.click('form.add button[type="submit"]');
      await eventually(async () => /^Added “paint the door”, but it can't be undone: disk I\/O error/.test(await statusLine(page)),
                       PATIENCE, 'the added line', async () => `status: ${await statusLine(page)}`);
      assert.ok(q.calendarFileWith('paint the door'));
      await shows(page, 'paint the door');
      assert.equal(await page.$eval('form.add input[name="title"]', (i) => i.value), '');
      assert.equal(await page.$eval('#undo', (b) => b.disabled), true);
    } finally {
      q.allowUndoRecords();
    }
    await clean(page);
    await page.close();
  });

  test('a refused setting is told at its field and what was typed stays', async () => {
    const page = await openPage(q.url('settings'));
    await shown(page, 'settings');
    // A load that ends while the user reaches for a field fills the fields
    // in place: the field in hand is the same one after it.
    const lead = await page.$('input[name="leadMinutes"]');
    const heading = await page.$('.sources h2');
    await q.send('todo: post the parcel');
    await eventually(() => heading.evaluate((e) => !e.isConnected), PATIENCE, 'the settings loaded again');
    assert.equal(await lead.evaluate((i) => i.isConnected), true, 'the field was swapped by a load');
    await page.$eval('input[name="leadMinutes"]', (i) => { i.value = ''; });
    await page.type('input[name="leadMinutes"]', '999');
    await page.keyboard.press('Tab');
    await eventually(async () => page.$eval('#leadMinutes-problem', (p) => !p.hidden && p.textContent),
                     PATIENCE, 'the refusal at the field');
    assert.equal(await page.$eval('#leadMinutes-problem', (p) => p.textContent),
                 'Lead time must be between 0 and 240 minutes.');
    assert.equal(await page.$eval('input[name="leadMinutes"]', (i) => i.value), '999');
    assert.equal(await page.$eval('input[name="leadMinutes"]', (i) => i.getAttribute('aria-invalid')), 'true');

    await page.$eval('input[name="quietHours"]', (i) => { i.value = ''; });
    await page.type('input[name="quietHours"]', '22-7');
    await page.keyboard.press('Tab');
    await eventually(async () => (await q.api('GET', '/api/settings')).quietHours === '22-7', PATIENCE, 'quiet hours saved');
    await page.close();
  });
});

describe('live', () => {
  test('a message from the phone appears on the open page by itself', async () => {
    const page = await openPage(q.url('reminders'));
    await shows(page, 'Call mum');
    await eventually(() => page.evaluate(() => document.body.dataset.live === 'on'), PATIENCE, 'the live connection');
    await page.evaluate(() => { window.stayedOpen = true; });
    await q.send('reminder: pay the rent friday');
    await shows(page, 'Pay the rent');
    assert.equal(await page.evaluate(() => window.stayedOpen), true, 'the page was loaded again');
    await clean(page);
    await page.close();
  });
});

describe('a slow Quenbo', () => {
  test('the page says it is waiting, stays usable and keeps what was typed', async () => {
    const page = await openPage(q.url('todos'));
    await shown(page, 'todos');
    const connection = () => page.$eval('#connection', (c) => c.textContent);
    // Typed before the program is held, so that the add's request waits
    // only while the test looks at the page.
    await page.type('form.add input[name="title"]', 'book the vet');
    q.pause();
    try {
      await page.click('form.add button[type="submit"]');
      await eventually(async () => (await connection()) === 'Waiting for Quenbo…', PATIENCE, 'the waiting line');
      assert.equal(await page.$eval('main', (m) => m.getAttribute('aria-busy')), 'true');
      // The next entry and a command are typed while the answer is on its way.
      await page.$eval('form.add input[name="title"]', (i) => { i.value = ''; });
      await page.type('form.add input[name="title"]', 'call the bank');
      await page.type('#command-input', 'what is due');
    } finally {
      q.resume();
    }
    await shows(page, 'book the vet');
    await eventually(async () => (await connection()) === '', PATIENCE, 'the waiting line gone');
    assert.equal(await page.$eval('form.add input[name="title"]', (i) => i.value), 'call the bank');
    assert.equal(await page.$eval('#command-input', (i) => i.value), 'what is due');
    await clean(page);
    await page.close();
  });
});

describe('safety', () => {
  test('a wrong key shows the one line that says to open the dashboard again, a missing one where to find it', async () => {
    const page = await openPage(`http://127.0.0.1:${q.port}/#/today?t=wrong-key-wrong-key-wrong-key-12`);
    await shows(page, EXPIRED);
    assert.match(await statusLine(page), new RegExp(EXPIRED));
    await eventually(() => page.evaluate(() => document.body.dataset.live === 'expired'));
    await page.close();

    // Without a key the page says where the address with its key is.
    const none = await openPage(`http://127.0.0.1:${q.port}/`);
    await shows(none, NO_KEY);
    assert.ok(!(await mainText(none)).includes('expired'), await mainText(none));
    await none.close();
  });

  test('a title written as markup is shown as those characters and runs nothing', async () => {
    const markup = '<img src=x onerror=alert(1)>';
    await q.api('POST', '/api/items', {kind: 'todo', title: markup, tags: ['xss'], dueHasTime: false,
                                       allDay: false, highPriority: false});
    await q.api('POST', '/api/notes', {title: markup, text: `<script>alert(2)</script> ${markup}`});
    for (const view of ['todos', 'today', 'notes', 'search']) {
      const page = await openPage(q.url(view === 'search' ? 'search' : view, view === 'search' ? 'xss' : undefined));
      // Shown as text, the markup made no element that could load or run anything.
      await shows(page, view === 'today' ? 'file the taxes' : markup);
      assert.deepEqual(page.record.dialogs, [], view);
      assert.ok(!page.record.requests.some((url) => /\/x$/.test(url)), `${view}: a request for x`);
      assert.equal(await page.$$eval('main img[src="x"], main script', (found) => found.length), 0, view);
      await clean(page);
      await page.close();
    }
  });

  test('the picture an entry came from opens without the page key in any address', async () => {
    // A small picture, recorded as the source of a note as the pipeline records one.
    const picture = path.join(q.home, 'receipt.png');
    fs.writeFileSync(picture, Buffer.from(
      'iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEElEQVR4nGM4Y2wMRwzEcQD7ExMhLF3NIwAAAABJRU5ErkJggg==', 'base64'));
    const note = await q.api('POST', '/api/notes', {title: 'Receipt', text: 'read from a picture'});
    q.sqliteWrite(`UPDATE inbox SET source_guid = 'picture-1' WHERE id = ${note.id};
                   INSERT INTO source_images (guid, path) VALUES ('picture-1', '${picture}');`);
    const page = await openPage(q.url(`notes/${note.id}`));
    await shows(page, 'The picture it came from');
    const addresses = await page.$$eval('[href], [src]', (found) =>
      found.map((el) => el.getAttribute('href') || el.getAttribute('src')));
    assert.deepEqual(addresses.filter((address) => address.includes(q.token)), [], 'addresses with the key');

    const opened = new Promise((resolve) => page.browser().once('targetcreated', resolve));
    // Clicked in the page, which a redraw between finding and clicking (the
    // note's own change notice) cannot miss.
    await eventually(() => page.evaluate(() => {
      const control = [...document.querySelectorAll('main *')]
        .find((el) => [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.includes('The picture it came from')));
      if (!control) return false;
      control.click();
      return true;
    }), PATIENCE, 'the picture control');
    const tab = await (await opened).page();
    await eventually(() => tab.url().startsWith('blob:'), PATIENCE, `the picture's tab (at ${tab.url()})`);
    assert.ok(!tab.url().includes(q.token), tab.url());
    await eventually(() => tab.evaluate(() => document.images.length === 1 && document.images[0].naturalWidth === 4),
                     PATIENCE, 'the picture to show');
    await tab.close();
    await clean(page);
    await page.close();
  });

  test('the page is served with the content policy and loads nothing from elsewhere', async () => {
    const response = await fetch(`http://127.0.0.1:${q.port}/`);
    const policy = response.headers.get('content-security-policy');
    assert.match(policy, /script-src 'self'/);
    assert.match(policy, new RegExp(`connect-src 'self' ws://127\\.0\\.0\\.1:${q.port}`));
    const page = await openPage(q.url('today'));
    await shows(page, 'file the taxes');
    const foreign = page.record.requests.filter((url) => !url.startsWith(`http://127.0.0.1:${q.port}/`) && !url.startsWith('data:'));
    assert.deepEqual(foreign, []);
    await page.close();
  });
});

describe('hard input', () => {
  test('long titles, emoji, right-to-left text and a 1 MB note stay readable at 320 px', async () => {
    const long = `${'a very long title that goes on '.repeat(60)}end`;
    await q.api('POST', '/api/items', {kind: 'todo', title: long, tags: [], dueHasTime: false, allDay: false, highPriority: false});
    await q.api('POST', '/api/items', {kind: 'todo', title: 'שלום עולם 🎉👨‍👩‍👧 done', tags: ['עברית'], dueHasTime: false, allDay: false, highPriority: false});
    // A megabyte of text as people write it: words and lines.
    const big = 'Pack the tent, the stove and two headlamps before Friday.\n'.repeat(17300).slice(0, 999000);
    const note = await q.api('POST', '/api/notes', {title: 'Big note', text: big});

    const page = await openPage(q.url('todos'), {width: 320, height: 640});
    await shows(page, 'שלום עולם 🎉👨‍👩‍👧');
    await shows(page, 'end');
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 320),
              `the page is wider than the window: ${await page.evaluate(() => document.documentElement.scrollWidth)}`);
    assert.equal(await page.$eval('.row .title[dir="auto"]', (t) => t.getAttribute('dir')), 'auto');

    await page.goto(q.url('notes'));
    await shows(page, 'Big note');
    await page.goto(q.url(`notes/${note.id}`));
    assert.ok(note.text.length > 990000, `${note.text.length}`);
    await eventually(async () => (await page.$eval('.note-page textarea', (t) => t.value.length)) === note.text.length,
                     PATIENCE, 'the whole note in its editor');
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 320));
    // Saving more than the server takes says so in one line and keeps the text.
    await page.$eval('.note-page textarea', (t) => {
      t.value += ' more words'.repeat(6000);
      t.dispatchEvent(new Event('input'));
    });
    await page.$eval('.note-page form', (form) => form.requestSubmit());
    await eventually(async () => /Couldn't save the note: /.test(await statusLine(page)), PATIENCE,
                     'the failure line', async () => `status: ${await statusLine(page)}; requests: ${page.record.requests.slice(-3)}`);
    assert.equal(await page.$eval('.note-page textarea', (t) => t.value.length), note.text.length + 66000);
    await clean(page);
    await page.close();
  });
});

describe('without the program', () => {
  test('after a restart the page comes back with growing pauses and says to open it again', async () => {
    // The pauses the page asks for between its tries (the jittered ones:
    // every other pause of the page is a whole number of milliseconds).
    const page = await openPage(q.url('reminders'), {beforeScripts: () => {
      const setTimeoutAsGiven = window.setTimeout;
      window.retryPauses = [];
      window.setTimeout = (f, ms, ...rest) => {
        if (!Number.isInteger(ms)) window.retryPauses.push(ms);
        return setTimeoutAsGiven(f, ms, ...rest);
      };
    }});
    await shows(page, 'Call mum');
    await eventually(() => page.evaluate(() => document.body.dataset.live === 'on'), PATIENCE, 'the live connection');
    assert.equal(await q.stop(), 0, q.log);
    await eventually(() => page.evaluate(() => document.body.dataset.live === 'off'), PATIENCE, 'the page to notice');
    assert.match(await page.$eval('#connection', (c) => c.textContent), /^Offline/);
    await eventually(() => page.evaluate(() => window.retryPauses.length >= 3), PATIENCE, 'three tries');
    const before = {port: q.port, token: q.token};
    await q.start();
    assert.equal(q.port, before.port);
    assert.notEqual(q.token, before.token);
    await shows(page, EXPIRED);
    assert.match(await statusLine(page), new RegExp(EXPIRED));
    assert.equal(await page.evaluate(() => document.body.dataset.live), 'expired');
    // Each pause about doubles the one before (±20 %), up to ten seconds.
    const pauses = await page.evaluate(() => window.retryPauses);
    pauses.forEach((pause, n) => {
      const planned = Math.min(10000, 500 * 2 ** n);
      assert.ok(pause >= planned * 0.8 && pause <= planned * 1.2, `pause ${n}: ${pause} ms`);
    });
    await page.close();
  });

  test('a stopped program is told as offline, a failed change in one line, and the typing stays', async () => {
    const page = await openPage(q.url('tasks'));
    await shows(page, 'file the taxes');
    await eventually(() => page.evaluate(() => document.body.dataset.live === 'on'), PATIENCE, 'the live connection');
    assert.equal(await q.stop(), 0, q.log);
    stopped = true;
    await eventually(() => page.evaluate(() => document.body.dataset.live === 'off'), PATIENCE, 'the page to notice');
    assert.match(await page.$eval('#connection', (c) => c.textContent), /^Offline/);

    await page.type('form.add input[name="title"]', 'call the plumber');
    await page.click('form.add button[type="submit"]');
    await eventually(async () => (await statusLine(page)).startsWith("Couldn't add the task: "), PATIENCE, 'the failure line',
                     async () => `status: ${await statusLine(page)}; requests: ${page.record.requests.slice(-3)}; errors: ${page.record.errors}`);
    assert.equal(await statusLine(page), "Couldn't add the task: Quenbo isn't answering. Is it running?");
    assert.equal(await page.$eval('form.add input[name="title"]', (i) => i.value), 'call the plumber');
    // It is also kept for the tab, should the page be loaded again.
    assert.equal(await page.evaluate(() => sessionStorage.getItem('quenbo.draft.add.task.title')), 'call the plumber');
    await page.close();
  });
});
});
