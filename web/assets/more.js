// #/activity, #/health and #/settings.

import {h, clear, put, api, apiBlob, query, say, failed, when, field} from './kit.js?v=0.1.0';

// ---- Activity ----

// What waits to go to the chat: the reply pause while it lasts, the replies
// waiting and the last sending problem; nothing when all went out.
function outboxLine(outbox) {
  const waiting = outbox.queued === 1 ? '1 reply waits to go to your chat.'
    : outbox.queued > 1 ? `${outbox.queued} replies wait to go to your chat.` : '';
  if (outbox.pause) {
    return `${outbox.pause}, a guard against replies answering replies. ${waiting ? `${waiting} They go out then.` : ''}`.trim();
  }
  if (waiting) return outbox.error ? `${waiting} The last try: ${outbox.error}` : waiting;
  return outbox.error ? `A reply couldn't be sent: ${outbox.error}` : '';
}

export function activityView(main) {
  const outbox = h('p', {class: 'outbox-line', role: 'status', hidden: true});
  const list = h('div', {class: 'list', 'aria-live': 'polite'});
  const reload = async () => {
    try {
      const [rows, waiting] = await Promise.all([
        api('GET', '/api/activity?limit=100'),
        api('GET', '/api/outbox').catch(() => ({queued: 0})),
      ]);
      const line = outboxLine(waiting);
      outbox.textContent = line;
      outbox.hidden = !line;
      put(clear(list), rows.length
        ? h('ul', {class: 'rows'}, rows.map((row) => h('li', {class: `row activity ${row.outcome}`},
            h('span', {class: `badge ${row.outcome}`}, row.outcome),
            h('div', {class: 'body'},
              h('span', {class: 'title', dir: 'auto'}, row.input || row.result || '(no text)'),
              row.input && row.result ? h('span', {class: 'detail', dir: 'auto'}, row.result) : null,
              h('span', {class: 'meta'}, when(row.at, true))))))
        : h('p', {class: 'empty'}, 'No messages handled yet.'));
    } catch (error) {
      failed("Couldn't load the activity", error);
    }
  };
  put(main, h('h1', {}, 'Activity'), h('p', {class: 'subtitle'}, 'What Quenbo did with your latest messages.'), outbox, list);
  return {reload, scopes: ['items', 'notes']};
}

// ---- Health ----

const SVG = 'http://www.w3.org/2000/svg';
function svg(tag, attributes, ...children) {
  const el = document.createElementNS(SVG, tag);
  for (const [key, value] of Object.entries(attributes)) el.setAttribute(key, String(value));
  for (const child of children) el.append(child);
  return el;
}

// Steps per day as bars, oldest on the left.
function stepsChart(days) {
  const shown = days.filter((d) => d.steps !== undefined).slice(0, 365).reverse();
  if (!shown.length) return h('p', {class: 'empty'}, 'No step counts in this range.');
  const width = 640;
  const height = 180;
  const top = Math.max(...shown.map((d) => d.steps), 1);
  const slot = width / shown.length;
  const bar = Math.min(28, Math.max(1, slot * 0.7));
  const chart = svg('svg', {viewBox: `0 0 ${width} ${height + 20}`, class: 'chart', role: 'img',
                            'aria-label': `Steps per day, ${shown.length} days, highest ${top.toLocaleString()}`});
  chart.append(svg('line', {x1: 0, x2: width, y1: height, y2: height, class: 'axis'}));
  shown.forEach((d, i) => {
    const barHeight = Math.round((d.steps / top) * (height - 10));
    const rect = svg('rect', {x: (i * slot + (slot - bar) / 2).toFixed(1), y: height - barHeight, width: bar.toFixed(1),
                              height: barHeight, rx: Math.min(3, bar / 2)});
    rect.append(svg('title', {}, `${d.day}: ${d.steps.toLocaleString()} steps`));
    chart.append(rect);
  });
  const label = (text, x, anchor) => svg('text', {x, y: height + 16, 'text-anchor': anchor}, text);
  chart.append(label(shown[0].day, 0, 'start'));
  if (shown.length > 1) chart.append(label(shown[shown.length - 1].day, width, 'end'));
  return chart;
}

function download(blob, name) {
  const address = URL.createObjectURL(blob);
  const a = h('a', {href: address, download: name, hidden: true});
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(address), 10000);
}

export function healthView(main) {
  const range = h('select', {name: 'days'},
    [['7', 'Last 7 days'], ['30', 'Last 30 days'], ['90', 'Last 90 days'], ['365', 'Last year'], ['all', 'Everything']]
      .map(([value, label]) => h('option', {value, selected: value === '30'}, label)));
  const box = h('div', {class: 'health', 'aria-live': 'polite'});
  const reload = async () => {
    try {
      const days = await api('GET', query('/api/health', {days: range.value}));
      const value = (v, unit = '') => (v === undefined ? '—' : `${v.toLocaleString()}${unit}`);
      put(clear(box), 
        days.length ? stepsChart(days) : h('p', {class: 'empty'}, 'No health readings yet. The health Shortcut sends them.'),
        days.length ? h('table', {},
          h('caption', {class: 'visually-hidden'}, 'Daily readings'),
          h('thead', {}, h('tr', {}, ['Day', 'Steps', 'Active kcal', 'Blood oxygen'].map((t) => h('th', {scope: 'col'}, t)))),
          h('tbody', {}, days.map((d) => h('tr', {},
            h('th', {scope: 'row'}, d.day), h('td', {}, value(d.steps)), h('td', {}, value(d.activeKcal)),
            h('td', {}, d.spo2 === undefined ? '—' : `${d.spo2.toFixed(1)} %`))))) : null);
    } catch (error) {
      failed("Couldn't load the health readings", error);
    }
  };
  range.addEventListener('change', reload);
  const csv = h('button', {type: 'button', class: 'quiet', onclick: async () => {
    try {
      download(await apiBlob('GET', query('/api/health', {days: range.value, format: 'csv'})), 'quenbo-health.csv');
    } catch (error) {
      failed("Couldn't download the readings", error);
    }
  }}, 'Download CSV');
  const shortcut = h('button', {type: 'button', class: 'quiet', onclick: async () => {
    try {
      download(await apiBlob('GET', '/api/health/shortcut'), 'Quenbo Health.shortcut');
    } catch (error) {
      failed("Couldn't download the Shortcut", error);
    }
  }}, 'Download the health Shortcut');
  const send = h('button', {type: 'button', class: 'quiet', onclick: async () => {
    try {
      await api('POST', '/api/health/shortcut/send');
      say('The health Shortcut is in your self-chat.');
    } catch (error) {
      failed("Couldn't send the Shortcut", error);
    }
  }}, 'Send it to my phone');
  put(main, h('h1', {}, 'Health'),
    h('div', {class: 'tools'}, field('Range', range), csv), box,
    h('section', {class: 'card'}, h('h2', {}, 'Health Shortcut'),
      h('p', {}, 'The Shortcut reads steps, active energy and blood oxygen on your phone and sends them to Quenbo.'),
      h('div', {class: 'buttons start'}, shortcut, send)));
  return {reload, scopes: ['health']};
}

// ---- Settings ----

const MODES = [['unalarmed', 'Alerts on'], ['all', 'Alerts for everything'], ['off', 'Off']];
const ANNOUNCE = [['instant', 'At once'], ['digest', 'In the digest'], ['off', 'Off']];

export function settingsView(main) {
  const form = h('form', {class: 'settings', 'aria-label': 'Settings'});
  form.addEventListener('submit', (event) => event.preventDefault());
  const sources = h('div', {class: 'sources'});
  let shown = false;
  const reload = async () => {
    if (shown && form.contains(document.activeElement)) return;  // not under the user's hands
    try {
      const s = await api('GET', '/api/settings');
      // Typing may have begun while the settings were on their way.
      if (shown && form.contains(document.activeElement)) return;
      shown = true;
      draw(s);
    } catch (error) {
      failed("Couldn't load the settings", error);
    }
  };

  // One setting: sent when it changes; Quenbo's refusal is shown at the field.
  const setting = (key, label, control, hint, read = () => control.value) => {
    const problem = h('p', {class: 'problem', id: `${key}-problem`, role: 'alert', hidden: true});
    control.name = key;
    control.setAttribute('aria-describedby', problem.id);
    control.addEventListener('change', async () => {
      problem.hidden = true;
      control.removeAttribute('aria-invalid');
      try {
        draw(await api('PATCH', '/api/settings', {[key]: read()}), key);
        say('Saved.');
      } catch (error) {
        if (error.status === 401) return;
        problem.textContent = error.message;
        problem.hidden = false;
        control.setAttribute('aria-invalid', 'true');
      }
    });
    return h('div', {class: 'setting'}, field(label, control, hint), problem);
  };

  const draw = (s, keep) => {
    // The fields are made once and filled on each load, so that a load that
    // ends while the user reaches for a field never swaps it under them. The
    // field just saved, and one whose value was refused, keep what the user
    // typed.
    if (!form.elements.length) {
      put(form,
        setting('alertMode', 'Alerts', h('select', {}, MODES.map(([v, l]) => h('option', {value: v}, l)))),
        setting('leadMinutes', 'Alert before (minutes)', h('input', {type: 'number', min: 0, max: 240, inputmode: 'numeric'}),
                '0 to 240', () => Number(form.elements.leadMinutes.value)),
        setting('quietHours', 'Quiet hours', h('input', {placeholder: '23-7'}), 'Start and end hour, such as 23-7; empty for none'),
        setting('digest', 'Daily digest at', h('input', {placeholder: '08:00'}), 'Such as 08:00; empty for none'),
        setting('announce', 'Announce new items', h('select', {}, ANNOUNCE.map(([v, l]) => h('option', {value: v}, l)))),
        setting('repliesOnCapture', 'Reply when something is saved', h('input', {type: 'checkbox'}), null,
                () => form.elements.repliesOnCapture.checked));
    }
    for (const el of form.elements) {
      if (el.name && el.name !== keep && el.getAttribute('aria-invalid') !== 'true') fill(el, s);
    }
    put(clear(sources), 
      h('h2', {}, 'Lists and calendars'),
      s.sources.length ? h('ul', {class: 'rows'}, s.sources.map((source) => {
        const swatch = h('span', {class: 'swatch', 'aria-hidden': 'true'});
        if (source.color && /^#[0-9a-f]{6}$/i.test(source.color)) swatch.style.backgroundColor = source.color;
        return h('li', {class: 'row'}, swatch, h('div', {class: 'body'},
          h('span', {class: 'title', dir: 'auto'}, source.title),
          h('span', {class: 'meta'}, `${source.isReminders ? 'Reminder list' : 'Calendar'} · ${source.watched ? 'read by Quenbo' : 'not read'}`)));
      })) : h('p', {class: 'empty'}, 'No lists or calendars found.'),
      h('p', {class: 'meta'}, s.intelligence ? 'The on-device model is available.' : 'The on-device model is not available: Quenbo uses its own rules.'));
  };
  const fill = (el, s) => {
    if (el.type === 'checkbox') el.checked = !!s[el.name];
    else if (el.name in s) el.value = s[el.name];
    else if (el.name) el.value = '';
  };
  put(main, h('h1', {}, 'Settings'), form, sources);
  return {reload, scopes: []};
}
