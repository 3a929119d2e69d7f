// #/today: the greeting, the glance, what is overdue, the day's timeline,
// what is due today without a time, the next event and today's health.

import {h, clear, put, api, failed, longDayName, when} from './kit.js?v=0.1.0';
import {itemRow} from './items.js?v=0.1.0';

const GLANCE = [
  ['open', 'open', '#/reminders'],
  ['due', 'due today', '#/reminders'],
  ['overdue', 'overdue', '#/reminders'],
  ['events', 'events left today', '#/cal'],
  ['bookmarksThisWeek', 'links this week', '#/links'],
  ['doneToday', 'done today', '#/reminders'],
];

function section(title, items, reload, empty) {
  return h('section', {class: 'card', 'aria-label': title},
    h('h2', {}, title),
    items.length ? h('ul', {class: 'rows'}, items.map((item) => itemRow(item, reload, viewOf(item))))
      : h('p', {class: 'empty'}, empty));
}

function viewOf(item) {
  return {reminder: 'reminders', todo: 'todos', task: 'tasks', event: 'cal'}[item.kind] || 'reminders';
}

function healthCard(health) {
  if (!health) return null;
  const facts = [];
  if (health.steps !== undefined) {
    facts.push(['Steps', health.steps.toLocaleString()]);
    if (health.averageSteps !== undefined) facts.push(['Average of the days before', health.averageSteps.toLocaleString()]);
  }
  if (health.activeKcal !== undefined) facts.push(['Active energy', `${health.activeKcal.toLocaleString()} kcal`]);
  if (health.spo2 !== undefined) facts.push(['Blood oxygen', `${health.spo2.toFixed(1)} %`]);
  return h('section', {class: 'card', 'aria-label': 'Health'},
    h('h2', {}, h('a', {href: '#/health'}, 'Health')),
    h('dl', {class: 'facts'}, facts.map(([k, v]) => [h('dt', {}, k), h('dd', {}, v)])),
    h('p', {class: 'meta'}, `Updated ${when(health.updatedAt, true)}`));
}

export function todayView(main) {
  const heading = h('h1', {}, 'Today');
  const date = h('p', {class: 'subtitle'});
  const body = h('div', {class: 'today'});
  put(main, heading, date, body);
  const reload = async () => {
    try {
      const today = await api('GET', '/api/today');
      heading.textContent = today.greeting;
      date.textContent = longDayName(new Date(today.date));
      const g = today.glance;
      put(clear(body), 
        h('ul', {class: 'glance', 'aria-label': 'At a glance'},
          GLANCE.map(([key, label, href]) => h('li', {}, h('a', {href},
            h('strong', {}, String(g[key])), h('span', {}, label))))),
        today.nextEvent ? h('section', {class: 'card next', 'aria-label': 'Next event'},
          h('h2', {}, 'Next'), h('ul', {class: 'rows'}, itemRow(today.nextEvent, reload, 'cal'))) : null,
        today.overdue.length ? section('Overdue', today.overdue, reload, '') : null,
        section('Timeline', today.timeline, reload, 'Nothing at a set time today.'),
        section('Anytime today', today.anytime, reload, 'Nothing else due today.'),
        healthCard(today.health));
    } catch (error) {
      failed("Couldn't load today", error);
    }
  };
  return {reload, scopes: ['items', 'health', 'notes']};
}
