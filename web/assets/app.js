// The dashboard: the route in the address fragment ("#/today?tag=work"),
// the page's key, the live connection, the command line and undo.

import {
  h, clear, api, say, failed, takeToken, currentToken, whenUnauthorized, EXPIRED, NO_KEY, takeUndo,
  whenUndoChanges, whenWaiting, draft, dropDraft,
} from './kit.js?v=0.1.0';
import {kindView} from './items.js?v=0.1.0';
import {todayView} from './today.js?v=0.1.0';
import {linksView, notesView} from './entries.js?v=0.1.0';
import {searchView} from './search.js?v=0.1.0';
import {askView} from './ask.js?v=0.1.0';
import {activityView, healthView, settingsView} from './more.js?v=0.1.0';

const VIEWS = {
  today: todayView,
  reminders: kindView('reminders'),
  todos: kindView('todos'),
  tasks: kindView('tasks'),
  cal: kindView('cal'),
  links: linksView,
  notes: notesView,
  search: searchView,
  tags: searchView,
  ask: askView,
  activity: activityView,
  health: healthView,
  settings: settingsView,
};

const TITLES = {cal: 'Calendar', tags: 'Search'};

// "#/notes/12?tag=x" → {view: "notes", id: "12", params}.
function route() {
  const hash = location.hash.replace(/^#\/?/, '');
  const at = hash.indexOf('?');
  const path = at >= 0 ? hash.slice(0, at) : hash;
  const params = new URLSearchParams(at >= 0 ? hash.slice(at + 1) : '');
  const slash = path.indexOf('/');
  const view = slash >= 0 ? path.slice(0, slash) : path;
  let id = slash >= 0 ? path.slice(slash + 1) : '';
  try { id = decodeURIComponent(id); } catch { /* kept as it is */ }
  return {view: view || 'today', id, params};
}

let current = null;
let expired = false;

function show() {
  if (expired) return;
  const r = route();
  const main = document.getElementById('main');
  const make = VIEWS[r.view];
  clear(main);
  delete main.dataset.shown;
  for (const a of document.querySelectorAll('#nav a')) {
    if (a.dataset.view === r.view) a.setAttribute('aria-current', 'page');
    else a.removeAttribute('aria-current');
  }
  if (!make) {
    current = null;
    main.append(h('h1', {}, 'Not here'), h('p', {}, 'There is no such page. ', h('a', {href: '#/today'}, 'Go to Today')));
    return;
  }
  const view = make(main, r);
  current = view;
  const name = TITLES[r.view] || r.view.charAt(0).toUpperCase() + r.view.slice(1);
  document.title = `${name} · Quenbo`;
  // The first view shown with its data: when the page became usable
  // (bench/web-first-load.mjs reads it). Each view, once drawn with its
  // data, names its route in main's data-shown ("todos", "notes/12"): the
  // page's own word that it is ready, which the browser tests wait for.
  view.reload().then(() => {
    if (!performance.getEntriesByName('quenbo-ready').length) performance.mark('quenbo-ready');
    if (current === view) main.dataset.shown = r.id ? `${r.view}/${r.id}` : r.view;
  });
}

// ---- Live notices ----

const connection = document.getElementById('connection');
let socket = null;
let attempt = 0;
let retry = null;
let wasOffline = false;
let pending = null;

let isOnline = true;
let waiting = false;

// The line at the top: offline, or waiting for a slow answer, or nothing.
function showConnection() {
  connection.textContent = !isOnline ? 'Offline: Quenbo isn’t answering. Trying again…'
    : waiting ? 'Waiting for Quenbo…' : '';
  connection.className = isOnline ? 'connection' : 'connection offline';
}

function online(yes) {
  isOnline = yes;
  document.body.dataset.live = yes ? 'on' : 'off';
  showConnection();
}

// A slow answer: the page says so, and everything else stays usable.
whenWaiting((yes) => {
  waiting = yes;
  document.getElementById('main').setAttribute('aria-busy', yes ? 'true' : 'false');
  if (!expired) showConnection();
});

function changed(scope) {
  if (!current) return;
  if (scope && current.scopes.length && !current.scopes.includes(scope)) return;
  if (scope && !current.scopes.length) return;
  // Several notices in a row make one reload, and a reload on its way is
  // followed by one more rather than by one for each notice.
  clearTimeout(pending);
  pending = setTimeout(refresh, 100);
}

let reloading = null;
let again = false;
async function refresh() {
  if (reloading) {
    again = true;
    return;
  }
  const view = current;
  reloading = view;
  try {
    await view.reload();
  } finally {
    reloading = null;
    if (again && current === view) {
      again = false;
      refresh();
    }
    again = false;
  }
}

function connect() {
  clearTimeout(retry);
  if (expired) return;
  const address = `ws://${location.host}/api/live?t=${encodeURIComponent(currentToken() || '')}`;
  const ws = new WebSocket(address);
  socket = ws;
  ws.addEventListener('message', (event) => {
    let notice = null;
    try { notice = JSON.parse(event.data); } catch { return; }
    if (notice.type === 'hello') {
      attempt = 0;
      online(true);
      if (wasOffline) {
        wasOffline = false;
        say('Back online.');
        changed(null);
      }
    } else if (notice.type === 'changed') {
      changed(notice.scope || null);
    }
  });
  ws.addEventListener('close', () => {
    if (socket !== ws) return;
    socket = null;
    wasOffline = true;
    online(false);
    later();
  });
}

// The next try after a pause that grows to ten seconds; before the socket,
// one request tells a stopped program from one that no longer knows this
// page's key (it was restarted).
function later() {
  clearTimeout(retry);
  const pause = Math.min(10000, 500 * 2 ** attempt) * (0.8 + Math.random() * 0.4);
  attempt += 1;
  retry = setTimeout(async () => {
    try {
      await api('GET', '/api/activity?limit=1');
      connect();
    } catch (error) {
      if (error.status !== 401) later();
    }
  }, pause);
}

window.addEventListener('online', () => {
  if (!socket && !expired) {
    attempt = 0;
    later();
  }
});

// ---- The page's key ----

// The page shows only `text` from now on: its key is wrong or missing.
function lockOut(text) {
  if (expired) return;
  expired = true;
  clearTimeout(retry);
  if (socket) {
    const ws = socket;
    socket = null;
    ws.close();
  }
  online(true);
  document.body.dataset.live = 'expired';
  connection.textContent = 'Disconnected';
  say(text, 'expired');
  clear(document.getElementById('main')).append(h('h1', {}, 'Quenbo'), h('p', {class: 'expired-line'}, text));
}

whenUnauthorized(() => lockOut(EXPIRED));

// ---- Undo and the command line ----

const undoButton = document.getElementById('undo');
whenUndoChanges((entry) => {
  undoButton.disabled = !entry;
  undoButton.textContent = entry ? `Undo delete` : 'Undo';
  undoButton.title = entry ? `Bring back “${entry.title}”` : 'Nothing to undo';
});
undoButton.addEventListener('click', async () => {
  const entry = takeUndo();
  if (!entry) return;
  try {
    const answer = await api('POST', `/api/undo/${entry.undoID}`);
    say(answer.reply || `Brought back “${entry.title}”.`);
    changed(null);
  } catch (error) {
    failed("Couldn't undo", error);
  }
});

const commandForm = document.getElementById('command-form');
const commandInput = draft('command', document.getElementById('command-input'));
const reply = document.getElementById('reply');
commandForm.addEventListener('submit', async (event) => {
  event.preventDefault();
  const text = commandInput.value;
  if (!text.trim()) return;
  const button = commandForm.querySelector('button');
  button.disabled = true;
  try {
    const answer = await api('POST', '/api/command', {text});
    commandInput.value = '';
    dropDraft('command');
    reply.textContent = answer.reply || 'Done.';
    reply.hidden = false;
  } catch (error) {
    failed("Couldn't send that", error);
  } finally {
    button.disabled = false;
  }
});

// ---- Start ----

takeToken();
window.addEventListener('hashchange', show);
window.addEventListener('keydown', (event) => {
  // "/" goes to the command line, as in many web programs.
  if (event.key === '/' && !event.ctrlKey && !event.metaKey && !/^(INPUT|TEXTAREA|SELECT)$/.test(document.activeElement.tagName)) {
    event.preventDefault();
    commandInput.focus();
  }
});
if (!currentToken()) {
  lockOut(NO_KEY);
} else {
  show();
  connect();
}
