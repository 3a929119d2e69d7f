// What every view shares: building elements (text always as text), the API
// with the page's key, the status line, dates, drafts and the edit dialog.

// ---- Elements ----

// h('li', {class: 'row', onclick: f}, 'text', child…): children that are not
// nodes become text nodes, so nothing that comes from outside is ever read
// as markup. `text` sets textContent; `on…` adds a listener; true, false and
// null attributes are set, left out and left out.
export function h(tag, props, ...children) {
  const el = put(document.createElement(tag), ...children);
  for (const [key, value] of Object.entries(props || {})) {
    if (value === undefined || value === null || value === false) continue;
    if (key === 'class') el.className = value;
    else if (key === 'text') el.textContent = value;
    else if (key.startsWith('on')) el.addEventListener(key.slice(2), value);
    else if (key === 'value' || key === 'checked' || key === 'selected') el[key] = value;
    else el.setAttribute(key, value === true ? '' : String(value));
  }
  return el;
}

// Appends as h() does: nothing for null and false, arrays flattened, text as text.
export function put(el, ...children) {
  for (const child of children.flat(Infinity)) {
    if (child === null || child === undefined || child === false) continue;
    el.append(child instanceof Node ? child : String(child));
  }
  return el;
}

export function clear(el) {
  el.replaceChildren();
  return el;
}

// An address from outside, only when it is an http or https one.
export function webAddress(text) {
  try {
    const url = new URL(text);
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : null;
  } catch {
    return null;
  }
}

// A link that leaves the dashboard for the web.
export function outLink(href, ...children) {
  const address = webAddress(href);
  if (!address) return h('span', {}, ...children);
  return h('a', {href: address, target: '_blank', rel: 'noopener noreferrer'}, ...children);
}

let fieldCount = 0;
// A labelled field: the label names the control; `hint` below it.
export function field(label, control, hint) {
  if (!control.id) control.id = `f${++fieldCount}`;
  return h('div', {class: 'field'}, h('label', {for: control.id}, label), control,
           hint ? h('small', {class: 'hint'}, hint) : null);
}

// ---- The key, the API and its failures ----

const KEY = 'quenbo.token';
let token = null;
let onUnauthorized = () => {};

export const EXPIRED =
  'This dashboard page has expired. Open the dashboard again from Quenbo (its key changes every time Quenbo starts).';

// A page opened without its key (the address without "?t=…").
export const NO_KEY =
  'This address lacks the dashboard’s key. Text “dash” to yourself, or run quenbo --dashboard-url on this computer, and open the address it gives.';

// Takes the key from the address fragment once (then removes it from the
// visible address) or from this tab's storage.
export function takeToken() {
  const hash = location.hash || '';
  const at = hash.indexOf('?');
  if (at >= 0) {
    const params = new URLSearchParams(hash.slice(at + 1));
    const t = params.get('t');
    if (t) {
      try { sessionStorage.setItem(KEY, t); } catch { /* private mode: kept in memory */ }
      token = t;
      params.delete('t');
      const rest = params.toString();
      history.replaceState(null, '', location.pathname + hash.slice(0, at) + (rest ? `?${rest}` : ''));
      return token;
    }
  }
  try { token = sessionStorage.getItem(KEY); } catch { token = null; }
  return token;
}

export function currentToken() {
  return token;
}

export function whenUnauthorized(f) {
  onUnauthorized = f;
}

// `changed`: the request failed, yet the change it asked for was made (its
// undo record could not be written); see withoutUndo.
export class ApiError extends Error {
  constructor(message, status, changed = false) {
    super(message);
    this.status = status;
    this.changed = changed;
  }
}

// ---- Requests on their way: a slow answer is told, and the page stays usable ----

// How long a request may take before the page says it is waiting.
const WAITING_AFTER = 800;
// How long the page waits for an answer before it says that Quenbo took too
// long. It says it is waiting long before and stays usable meanwhile: giving
// up sooner would tell as failed a change that a busy Quenbo still makes
// (and invite making it twice), or leave a long list unshown on a slow
// machine.
const ANSWER_WAIT = 120000;
let onWaiting = () => {};
let onTheirWay = 0;
let waitingTimer = null;

export function whenWaiting(f) {
  onWaiting = f;
}

function requestStarted() {
  onTheirWay += 1;
  if (onTheirWay === 1) waitingTimer = setTimeout(() => onWaiting(true), WAITING_AFTER);
}

function requestEnded() {
  onTheirWay -= 1;
  if (onTheirWay === 0) {
    clearTimeout(waitingTimer);
    onWaiting(false);
  }
}

async function request(method, path, body, timeout) {
  if (!token) {
    onUnauthorized();
    throw new ApiError(EXPIRED, 401);
  }
  requestStarted();
  try {
    return await answer(method, path, body, timeout);
  } finally {
    requestEnded();
  }
}

async function answer(method, path, body, timeout) {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeout);
  const headers = {Authorization: `Bearer ${token}`};
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  try {
    const response = await fetch(path, {
      method, headers, cache: 'no-store', signal: controller.signal,
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (response.status === 401) {
      onUnauthorized();
      throw new ApiError(EXPIRED, 401);
    }
    if (!response.ok) {
      const text = await response.text();
      let message = null;
      let changed = false;
      try {
        const parsed = JSON.parse(text);
        message = parsed.error;
        changed = parsed.changed === true;
      } catch { /* not JSON */ }
      if (typeof message !== 'string' || !message) {
        message = response.status === 413 ? 'That is too large to send (at most 1 MB).'
          : `Quenbo answered with an error (${response.status}).`;
      }
      throw new ApiError(message, response.status, changed);
    }
    return response;
  } catch (error) {
    if (error instanceof ApiError) throw error;
    if (controller.signal.aborted) throw new ApiError('Quenbo took too long to answer.', 0);
    throw new ApiError("Quenbo isn't answering. Is it running?", 0);
  } finally {
    clearTimeout(timer);
  }
}

// A JSON answer (null for an empty one).
export async function api(method, path, body, timeout = ANSWER_WAIT) {
  const response = await request(method, path, body, timeout);
  const text = await response.text();
  return text ? JSON.parse(text) : null;
}

export async function apiBlob(method, path) {
  return (await request(method, path, undefined, ANSWER_WAIT)).blob();
}

// A control that shows the picture an entry was read from in a new tab. The
// picture is fetched with the key in its header and shown from this page's
// own copy, so that the key never stands in an address (the tab's, the
// history's).
export function pictureButton(key, label) {
  return h('button', {type: 'button', class: 'link', onclick: async () => {
    // Opened at the click, which lets the page open a tab; filled once the
    // picture is here.
    const tab = window.open('', '_blank');
    try {
      const picture = await apiBlob('GET', `/api/source-image/${encodeURIComponent(key)}`);
      const address = URL.createObjectURL(picture);
      if (tab) tab.location.href = address;
      else window.open(address, '_blank');
      setTimeout(() => URL.revokeObjectURL(address), 60000);
    } catch (error) {
      if (tab) tab.close();
      failed("Couldn't show the picture", error);
    }
  }}, label);
}

export function query(path, params) {
  const q = new URLSearchParams();
  for (const [key, value] of Object.entries(params)) {
    if (value !== undefined && value !== null && value !== '') q.set(key, value);
  }
  const text = q.toString();
  return text ? `${path}?${text}` : path;
}

// ---- The status line: one line that says what happened or what failed ----

let statusTimer = null;
export function say(text, kind = 'info') {
  const line = document.getElementById('status');
  if (line.classList.contains('expired') && kind !== 'expired') return;
  clearTimeout(statusTimer);
  line.textContent = text;
  line.className = `status ${kind}`;
  line.hidden = !text;
  if (kind === 'info' && text) statusTimer = setTimeout(() => { line.hidden = true; }, 6000);
}

// A change that was made although its undo record could not be written
// stands: the caller shows it as made (and reloads), and this line says so
// with the cause. No undo is offered, not even an older one, which would
// read as the undo of this change. False for any other failure.
export function withoutUndo(done, error) {
  if (!(error instanceof ApiError) || !error.changed) return false;
  takeUndo();
  say(`${done}, but it can't be undone: ${error.message}`, 'error');
  return true;
}

export function failed(what, error) {
  if (error instanceof ApiError && error.status === 401) return;
  say(`${what}: ${error.message}`, 'error');
}

// ---- Dates ----

const locale = navigator.language || 'en';
const dayFormat = new Intl.DateTimeFormat(locale, {weekday: 'short', day: 'numeric', month: 'short'});
const timeFormat = new Intl.DateTimeFormat(locale, {hour: 'numeric', minute: '2-digit'});
const longDay = new Intl.DateTimeFormat(locale, {weekday: 'long', day: 'numeric', month: 'long'});

export function startOfDay(date) {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate());
}

export function addDays(date, days) {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() + days);
}

export function dayName(date) {
  const diff = Math.round((startOfDay(date) - startOfDay(new Date())) / 86400000);
  if (diff === 0) return 'Today';
  if (diff === 1) return 'Tomorrow';
  if (diff === -1) return 'Yesterday';
  return dayFormat.format(date);
}

export function longDayName(date) {
  return longDay.format(date);
}

export function time(date) {
  return timeFormat.format(date);
}

// "Today, 17:30", "Fri 14 Mar".
export function when(iso, withTime) {
  if (!iso) return '';
  const date = new Date(iso);
  return withTime ? `${dayName(date)}, ${time(date)}` : dayName(date);
}

// The wire's form of a moment: whole seconds, UTC.
export function wire(date) {
  return date.toISOString().replace(/\.\d{3}Z$/, 'Z');
}

function pad(n) {
  return String(n).padStart(2, '0');
}

// Values for date, time and datetime-local inputs, in local time.
export function dateValue(date) {
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}
export function timeValue(date) {
  return `${pad(date.getHours())}:${pad(date.getMinutes())}`;
}
export function fromInputs(dateText, timeText) {
  if (!dateText) return null;
  const [y, m, d] = dateText.split('-').map(Number);
  const [hh, mm] = (timeText || '00:00').split(':').map(Number);
  return new Date(y, m - 1, d, hh, mm);
}

// ---- Tags ----

// "work, #home  errands" → ["work", "home", "errands"].
export function tagList(text) {
  return text.split(/[\s,]+/).map((t) => t.trim()).filter(Boolean);
}

export function tagChips(tags, href) {
  if (!tags || !tags.length) return null;
  return h('span', {class: 'tags'},
           tags.map((tag) => h('a', {class: 'tag', href: href(tag), dir: 'auto'}, `#${tag}`)));
}

// ---- Drafts: what is typed survives a reload, a failure and a live update ----

// `over`: what was kept replaces the control's value (an edit of a stored
// entry); otherwise it only fills an empty control.
export function draft(key, control, over = false) {
  const name = `quenbo.draft.${key}`;
  try {
    const kept = sessionStorage.getItem(name);
    if (kept !== null && (over || !control.value)) control.value = kept;
  } catch { /* no storage: the field still works */ }
  control.addEventListener('input', () => {
    try { sessionStorage.setItem(name, control.value); } catch { /* too large for storage */ }
  });
  return control;
}

export function dropDraft(key) {
  try { sessionStorage.removeItem(`quenbo.draft.${key}`); } catch { /* nothing kept */ }
}

// ---- The dialog ----

// Opens the page's dialog with a form; `submit(form, say)` runs on Save and
// closes the dialog when it resolves; a failure is shown inside the dialog
// and what was typed stays.
export function openDialog(title, fields, submit, extra) {
  const dialog = document.getElementById('dialog');
  const problem = h('p', {class: 'problem', role: 'alert', hidden: true});
  const save = h('button', {type: 'submit'}, 'Save');
  const form = h('form', {method: 'dialog'},
    h('h2', {id: 'dialog-title', dir: 'auto'}, title),
    fields,
    problem,
    h('div', {class: 'buttons'},
      h('button', {type: 'button', class: 'quiet', onclick: () => dialog.close()}, 'Cancel'),
      save));
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    save.disabled = true;
    problem.hidden = true;
    try {
      await submit(form);
      dialog.close();
    } catch (error) {
      problem.textContent = error.message;
      problem.hidden = false;
    } finally {
      save.disabled = false;
    }
  });
  clear(dialog).append(form);
  if (extra) dialog.append(extra(problem));
  dialog.showModal();
  return dialog;
}

// ---- Undo of the last deletion ----

let lastUndo = null;
let undoChanged = () => {};

export function offerUndo(deleted) {
  if (deleted && deleted.undoID !== undefined) {
    lastUndo = deleted;
    undoChanged(lastUndo);
  }
  say(`Deleted “${deleted.title}”.`);
}

export function takeUndo() {
  const entry = lastUndo;
  lastUndo = null;
  undoChanged(null);
  return entry;
}

export function whenUndoChanges(f) {
  undoChanged = f;
}
