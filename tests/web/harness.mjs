// What the browser tests share: the real quenbo started headless in a
// temporary data folder, quenbo-messages playing the phone, the dashboard's
// API as the program serves it, and one headless Chromium for every test of
// a run (Debian's chromium, driven by puppeteer-core).
//
// The programs come from the environment (CTest sets them):
//   QUENBO_PROGRAM, QUENBO_MESSAGES_PROGRAM, CHROMIUM (default /usr/bin/chromium).

import {spawn, execFileSync} from 'node:child_process';
import {once} from 'node:events';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

export function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the browser tests through CTest (scripts/test)`);
  return value;
}

// How long a test waits for something that must happen (the program's
// start, an answer, the page drawing what it was sent) before it fails. It
// only bounds a failing test: the suite must pass on two cores of a machine
// busy with other work, with the sanitizers on, where the program and the
// browser take many times as long as on a quiet machine. Every wait of these
// tests uses it (puppeteer's own waits too), so that none is shorter.
export const PATIENCE = 180000;

// Waits for `condition` (checked every 50 ms) for at most `patience` ms: for
// what the program does, never for time itself.
// `explain()` adds what was seen to the failure.
export async function eventually(condition, patience = PATIENCE, what = 'the condition', explain = null) {
  const deadline = Date.now() + patience;
  let last = null;
  for (;;) {
    try {
      const value = await condition();
      if (value) return value;
      last = null;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) {
      const seen = explain ? ` (${await explain()})` : '';
      throw new Error(`gave up waiting for ${what}${last ? `: ${last.message}` : ''}${seen}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// ---- The program ----

// A port of 127.0.0.1 that nobody listens on now.
async function freePort() {
  const server = net.createServer();
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const {port} = server.address();
  server.close();
  await once(server, 'close');
  return port;
}

export class Quenbo {
  // A fresh data folder with a Messages database whose self-chat is me@example.com.
  constructor() {
    this.home = fs.mkdtempSync(path.join(os.tmpdir(), 'quenbo-web-'));
    this.program = required('QUENBO_PROGRAM');
    this.messages = required('QUENBO_MESSAGES_PROGRAM');
    this.log = '';
    this.phone('init', 'me@example.com');
  }

  // quenbo-messages on this folder's chat.db.
  phone(...args) {
    return execFileSync(this.messages, ['--db', path.join(this.home, 'Messages', 'chat.db'), ...args],
                        {encoding: 'utf8'});
  }

  // Starts the program and waits until it listens for messages and the
  // dashboard's address is known. Every start of this folder's program
  // prefers the same free port, as the program's own port would be for a
  // user, so that an open page finds a restarted program again.
  async start() {
    fs.rmSync(path.join(this.home, 'server.json'), {force: true});
    this.preferredPort ??= await freePort();
    const env = {...process.env, QUENBO_HOME: this.home, QUENBO_DASHBOARD_PORT: String(this.preferredPort),
                 PATH: `${path.dirname(this.messages)}:${process.env.PATH || '/usr/bin:/bin'}`};
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    this.process = spawn(this.program, ['--headless', '--handle', 'me@example.com'], {env, stdio: ['ignore', 'ignore', 'pipe']});
    this.process.stderr.setEncoding('utf8');
    this.process.stderr.on('data', (chunk) => { this.log += chunk; });
    this.exited = once(this.process, 'exit');
    await eventually(() => this.log.includes('running; the listener is on') && fs.existsSync(this.serverFile()),
                     PATIENCE, `quenbo to start (log: ${this.log})`);
    const info = JSON.parse(fs.readFileSync(this.serverFile(), 'utf8'));
    this.port = info.port;
    this.token = info.token;
    return this;
  }

  serverFile() {
    return path.join(this.home, 'server.json');
  }

  // The address LocalServer.url(view:tag:) makes.
  url(view, tag) {
    let route = `/${view}?t=${this.token}`;
    if (tag !== undefined) route += `&tag=${encodeURIComponent(tag)}`;
    return `http://127.0.0.1:${this.port}/#${route}`;
  }

  async api(method, route, body) {
    const response = await fetch(`http://127.0.0.1:${this.port}${route}`, {
      method, headers: {Authorization: `Bearer ${this.token}`, 'Content-Type': 'application/json'},
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    if (!response.ok) throw new Error(`${method} ${route}: ${response.status} ${text}`);
    return text ? JSON.parse(text) : null;
  }

  // Sends a message from the phone and waits until the program has handled it.
  async send(text) {
    const guid = this.phone('send', text).split('\n')[0];
    await eventually(() => this.sqlite(`SELECT count(*) AS n FROM processed_messages WHERE guid = '${guid}'`)[0].n > 0,
                     PATIENCE, `the program to handle “${text}”`);
    return guid;
  }

  // Rows of the app database, read with the sqlite3 program.
  sqlite(sql) {
    const out = execFileSync('sqlite3', ['-json', '-readonly', path.join(this.home, 'pavisk.sqlite'), sql],
                             {encoding: 'utf8'});
    return out.trim() ? JSON.parse(out) : [];
  }

  // Changes the app database under the running program, as a failing disk
  // would (sqlite3 waits for the program's locks).
  sqliteWrite(sql) {
    execFileSync('sqlite3', ['-cmd', `.timeout ${PATIENCE}`, path.join(this.home, 'pavisk.sqlite'), sql]);
  }

  // From now on the undo log takes no rows: each insert fails with "disk I/O error".
  refuseUndoRecords() {
    this.sqliteWrite("CREATE TRIGGER refuse_undo BEFORE INSERT ON undo_log BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
  }

  allowUndoRecords() {
    this.sqliteWrite('DROP TRIGGER IF EXISTS refuse_undo');
  }

  // Holds the program still (SIGSTOP), as a machine too busy to answer would:
  // requests wait for their answers until resume().
  pause() {
    this.process.kill('SIGSTOP');
  }

  resume() {
    this.process.kill('SIGCONT');
  }

  // The calendar folder's iCalendar files and their texts.
  calendarFiles() {
    const out = [];
    const walk = (folder) => {
      for (const entry of fs.readdirSync(folder, {withFileTypes: true})) {
        const full = path.join(folder, entry.name);
        if (entry.isDirectory()) walk(full);
        else if (entry.name.endsWith('.ics')) out.push({path: full, text: fs.readFileSync(full, 'utf8')});
      }
    };
    walk(path.join(this.home, 'calendars'));
    return out;
  }

  calendarFileWith(text) {
    const wanted = text.toLowerCase();
    return this.calendarFiles().find((file) => file.text.toLowerCase().includes(wanted));
  }

  // Stops the program (SIGTERM) and returns its exit code.
  async stop() {
    if (!this.process || this.process.exitCode !== null) return this.process ? this.process.exitCode : null;
    this.process.kill('SIGTERM');
    const [code] = await this.exited;
    return code;
  }

  // Ends the program at once (SIGKILL), without its shutdown.
  async kill() {
    if (!this.process || this.process.exitCode !== null || this.process.signalCode) return;
    this.process.kill('SIGKILL');
    await this.exited;
  }

  remove() {
    fs.rmSync(this.home, {recursive: true, force: true});
  }
}

// ---- The browser ----

let browser = null;
let profile = null;

export const CHROMIUM_FLAGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync', '--lang=en-US',
];

// Starts Chromium with a fresh empty profile (once per run, however many
// tabs ask for it at once).
export function launchBrowser() {
  if (browser) return browser;
  profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quenbo-chromium-'));
  browser = puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: [...CHROMIUM_FLAGS, `--user-data-dir=${profile}`],
    timeout: PATIENCE,
    protocolTimeout: PATIENCE,
  });
  return browser;
}

export async function closeBrowser() {
  if (browser) await (await browser).close();
  browser = null;
  if (profile) fs.rmSync(profile, {recursive: true, force: true});
  profile = null;
}

// A new page that records what it does: alert dialogs, requests, errors of
// its scripts and refusals of its content policy. `beforeScripts` runs in
// the page before any of its own scripts. Each page has a window of its own:
// a tab behind another draws nothing, and a click on it (which waits for the
// page to draw) would wait for as long as another test keeps its tab in
// front.
export async function openPage(address, {width = 1100, height = 800, dark = false, beforeScripts = null} = {}) {
  const page = await (await launchBrowser()).newPage({type: 'window'});
  await page.evaluateOnNewDocument(recordStatusLines);
  if (beforeScripts) await page.evaluateOnNewDocument(beforeScripts);
  page.record = {dialogs: [], requests: [], errors: [], console: []};
  page.on('dialog', async (dialog) => {
    page.record.dialogs.push(dialog.message());
    await dialog.dismiss();
  });
  page.on('request', (request) => page.record.requests.push(request.url()));
  page.on('pageerror', (error) => page.record.errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') page.record.console.push(message.text());
  });
  steadyControls(page);
  page.setDefaultTimeout(PATIENCE);
  page.setDefaultNavigationTimeout(PATIENCE);
  await page.setViewport({width, height});
  await page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: dark ? 'dark' : 'light'}]);
  if (address) await page.goto(address, {waitUntil: 'domcontentloaded'});
  return page;
}

// A live notice may redraw a list between finding a control and acting on
// it ("Node is detached from document", or "not clickable" while the old
// row is being taken down and has no box): the control is looked for again
// in what was drawn, as a person would, instead of failing the test. Nothing
// was clicked or typed when those errors come.
function steadyControls(page) {
  for (const name of ['click', 'type', 'focus', 'select']) {
    const act = page[name].bind(page);
    page[name] = (...args) => eventuallyActed(() => act(...args), `${name} on ${args[0]}`);
  }
}

async function eventuallyActed(act, what) {
  const deadline = Date.now() + PATIENCE;
  for (;;) {
    try {
      return await act();
    } catch (error) {
      if (!/detached|not attached|not clickable/i.test(String(error?.message)) || Date.now() > deadline)
        throw new Error(`${what}: ${error?.message}`, {cause: error});
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Keeps every line the page's status line says (window.statusLines), however
// soon the line hides again: an information line goes after a few seconds,
// which a busy machine may take between an action and a look at the line.
// Installed before the page's own scripts run.
function recordStatusLines() {
  window.statusLines = [];
  let observed = null;
  document.addEventListener('readystatechange', () => {
    const line = document.getElementById('status');
    if (!line || line === observed) return;
    observed = line;
    new MutationObserver((changes) => {
      for (const change of changes) {
        for (const node of change.addedNodes) {
          if (node.nodeType === Node.TEXT_NODE && node.data) window.statusLines.push(node.data);
        }
      }
    }).observe(line, {childList: true});
  });
}

// What the status line has said since the page was opened, in order.
export async function statusLines(page) {
  return page.evaluate(() => window.statusLines);
}

// Waits until the page says that it shows `route` ("todos", "notes/12")
// drawn with its data (main's data-shown).
export async function shown(page, route) {
  const now = () => page.evaluate(() => document.getElementById('main')?.dataset.shown ?? '');
  await eventually(async () => (await now()) === route, PATIENCE, `the page to show ${route}`,
                   async () => `it shows “${await now().catch(() => '?')}”`);
}

// The visible text of the page's main part.
export async function mainText(page) {
  return page.$eval('main', (main) => main.innerText);
}

// Waits until the page's main part shows `text` (a page that works shows
// its text in well under a second).
export async function shows(page, text, patience = PATIENCE) {
  await eventually(async () => (await mainText(page)).includes(text), patience,
                   `the page to show “${text}” (it shows: ${await mainText(page).catch(() => '?')})`);
}

export async function statusLine(page) {
  return page.$eval('#status', (line) => (line.hidden ? '' : line.textContent));
}

// ---- Entries to look at ----

function at(daysFromToday, hour, minute = 0) {
  const now = new Date();
  return new Date(now.getFullYear(), now.getMonth(), now.getDate() + daysFromToday, hour, minute);
}

function wire(date) {
  return date.toISOString().replace(/\.\d{3}Z$/, 'Z');
}

// A small life: entries through the phone (as a user texts them) and through
// the API (as the dashboard makes them). Returns what was made.
export async function seed(q) {
  await q.send('reminder: call mum tomorrow at 6pm #family');
  await q.send('todo: buy milk #errands');
  await q.send('note: the spare key is under the blue pot #home');
  const made = {};
  made.task = await q.api('POST', '/api/items', {
    kind: 'task', title: 'file the taxes', tags: ['money'], due: wire(at(0, 0)), dueHasTime: false,
    allDay: false, highPriority: true});
  made.overdue = await q.api('POST', '/api/items', {
    kind: 'reminder', title: 'renew the passport', tags: [], due: wire(at(-2, 9)), dueHasTime: true,
    allDay: false, highPriority: false});
  made.event = await q.api('POST', '/api/items', {
    kind: 'event', title: 'Dentist', tags: [], start: wire(at(1, 10)), end: wire(at(1, 11)),
    location: 'Main Street 4', allDay: false, dueHasTime: false, highPriority: false});
  // The health file the phone's Shortcut writes, read when the dashboard asks.
  fs.writeFileSync(path.join(q.home, 'quenbo-health.json'), JSON.stringify(
    {steps: 8412, activeEnergy: 420, spo2: 97, yesterday: {steps: 10234, activeEnergy: 515}}));
  made.note = await q.api('POST', '/api/notes', {title: 'Packing list', text: 'tent\nstove\nheadlamp #camping'});
  made.link = await q.api('POST', '/api/bookmarks', {
    url: 'https://127.0.0.1:9/tents', title: 'Tent reviews', summary: 'Which tent for a windy coast.',
    tags: ['camping']});
  return made;
}
