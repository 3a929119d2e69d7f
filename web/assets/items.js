// Reminders, todos, tasks and events: their rows (shared with Today and
// Search), the four list views, adding, the editor and the row actions.

import {
  h, clear, put, api, query, say, failed, when, time, dayName, startOfDay, addDays, wire, dateValue,
  timeValue, fromInputs, tagList, tagChips, outLink, field, draft, dropDraft, openDialog, offerUndo,
  withoutUndo, pictureButton,
} from './kit.js?v=0.1.0';

export const KINDS = {
  reminders: {kind: 'reminder', title: 'Reminders', one: 'reminder'},
  todos: {kind: 'todo', title: 'Todos', one: 'todo'},
  tasks: {kind: 'task', title: 'Tasks', one: 'task'},
  cal: {kind: 'event', title: 'Calendar', one: 'event'},
};

// Rows drawn at once; the rest on request, so that a long list stays quick.
const FIRST_ROWS = 300;

function whenText(item) {
  if (item.kind === 'event') {
    if (!item.start) return '';
    const start = new Date(item.start);
    if (item.allDay) return `${dayName(start)}, all day`;
    const end = item.end ? new Date(item.end) : null;
    const same = end && startOfDay(end).getTime() === startOfDay(start).getTime();
    return `${dayName(start)}, ${time(start)}${end ? `–${same ? time(end) : when(item.end, true)}` : ''}`;
  }
  return item.due ? when(item.due, item.dueHasTime) : '';
}

export function tagHref(view) {
  return (tag) => `#/${view}?tag=${encodeURIComponent(tag)}`;
}

// One item as a list row. `changed()` runs after a change from the row.
export function itemRow(item, changed, view = 'reminders') {
  const title = h('span', {class: 'title', dir: 'auto'}, item.title);
  const meta = h('span', {class: 'meta'});
  const bits = [whenText(item), item.list, item.location].filter(Boolean);
  meta.append(bits.join(' · '));
  if (item.recurring) meta.append(h('span', {class: 'badge', title: 'Repeats'}, '↻'));
  if (item.url) meta.append(' ', outLink(item.url, 'link'));
  if (item.sourceImage) {
    meta.append(' ', pictureButton(item.sourceImage, 'picture'));
  }
  const chips = tagChips(item.tags, tagHref(view));
  const row = h('li', {class: `row item${item.overdue ? ' overdue' : ''}${item.completed ? ' done' : ''}`,
                       'data-id': item.id},
    item.kind === 'event'
      ? h('span', {class: 'dot', 'aria-hidden': 'true'})
      : h('input', {type: 'checkbox', checked: item.completed,
                    'aria-label': `${item.completed ? 'Mark not done' : 'Complete'} “${item.title}”`,
                    onchange: async (event) => {
                      const box = event.target;
                      box.disabled = true;
                      try {
                        await api('PATCH', `/api/items/${encodeURIComponent(item.id)}`, {completed: box.checked});
                        say(box.checked ? `Completed “${item.title}”.` : `“${item.title}” is open again.`);
                        changed();
                      } catch (error) {
                        if (withoutUndo(box.checked ? `Completed “${item.title}”` : `“${item.title}” is open again`, error)) {
                          changed();
                        } else {
                          box.checked = !box.checked;
                          failed("Couldn't change it", error);
                        }
                      } finally {
                        box.disabled = false;
                      }
                    }}),
    h('div', {class: 'body'},
      h('span', {class: 'head'},
        item.highPriority ? h('span', {class: 'flag', title: 'High priority'}, '!') : null,
        title,
        item.overdue ? h('span', {class: 'badge overdue-badge'}, 'overdue') : null),
      item.detail ? h('span', {class: 'detail', dir: 'auto'}, item.detail) : null,
      meta, chips),
    h('div', {class: 'actions'},
      item.kind !== 'event' && !item.completed ? snoozeMenu(item, changed) : null,
      h('button', {type: 'button', class: 'quiet', 'aria-label': `Edit “${item.title}”`,
                   onclick: () => editItem(item, changed)}, 'Edit'),
      h('button', {type: 'button', class: 'quiet danger', 'aria-label': `Delete “${item.title}”`,
                   onclick: () => deleteItem(item, changed)}, 'Delete')));
  return row;
}

function snoozeMenu(item, changed) {
  const select = h('select', {'aria-label': `Snooze “${item.title}”`},
    h('option', {value: ''}, 'Snooze…'),
    h('option', {value: '1h'}, '1 hour'),
    h('option', {value: '3h'}, '3 hours'),
    h('option', {value: 'tomorrow'}, 'Tomorrow'));
  select.addEventListener('change', async () => {
    const phrase = select.value;
    if (!phrase) return;
    select.disabled = true;
    try {
      const moved = await api('PATCH', `/api/items/${encodeURIComponent(item.id)}`, {snooze: phrase});
      say(`Moved “${moved.title}” to ${whenText(moved) || 'no date'}.`);
      changed();
    } catch (error) {
      if (withoutUndo(`Moved “${item.title}”`, error)) changed();
      else failed("Couldn't snooze it", error);
    } finally {
      select.value = '';
      select.disabled = false;
    }
  });
  return select;
}

async function deleteItem(item, changed) {
  try {
    const body = item.recurring && item.start ? {occurrenceStart: item.start} : undefined;
    const deleted = await api('DELETE', `/api/items/${encodeURIComponent(item.id)}`, body);
    offerUndo(deleted);
    changed();
  } catch (error) {
    if (withoutUndo(`Deleted “${item.title}”`, error)) changed();
    else failed("Couldn't delete it", error);
  }
}

// The editor's fields for a kind, filled from `item` (or empty).
function formFields(kind, item = {}) {
  const event = kind === 'event';
  const c = {
    title: h('input', {name: 'title', required: true, value: item.title || '', dir: 'auto'}),
    detail: h('textarea', {name: 'detail', rows: 3, value: item.detail || '', dir: 'auto'}),
    tags: h('input', {name: 'tags', value: (item.tags || []).join(' '), placeholder: 'work home'}),
    high: h('input', {type: 'checkbox', name: 'high', checked: !!item.highPriority}),
  };
  if (event) {
    const start = item.start ? new Date(item.start) : null;
    const end = item.end ? new Date(item.end) : null;
    c.startDay = h('input', {type: 'date', name: 'startDay', value: start ? dateValue(start) : ''});
    c.startTime = h('input', {type: 'time', name: 'startTime', value: start ? timeValue(start) : ''});
    c.endDay = h('input', {type: 'date', name: 'endDay', value: end ? dateValue(end) : ''});
    c.endTime = h('input', {type: 'time', name: 'endTime', value: end ? timeValue(end) : ''});
    c.allDay = h('input', {type: 'checkbox', name: 'allDay', checked: !!item.allDay});
    c.location = h('input', {name: 'location', value: item.location || '', dir: 'auto'});
  } else {
    const due = item.due ? new Date(item.due) : null;
    c.dueDay = h('input', {type: 'date', name: 'dueDay', value: due ? dateValue(due) : ''});
    c.dueTime = h('input', {type: 'time', name: 'dueTime', value: due && item.dueHasTime ? timeValue(due) : ''});
  }
  const nodes = [field('Title', c.title)];
  if (event) {
    nodes.push(h('div', {class: 'pair'}, field('Starts', c.startDay), field('at', c.startTime)),
               h('div', {class: 'pair'}, field('Ends', c.endDay), field('at', c.endTime)),
               h('label', {class: 'check'}, c.allDay, 'All day'),
               field('Location', c.location));
  } else {
    nodes.push(h('div', {class: 'pair'}, field('Due', c.dueDay), field('at', c.dueTime)));
  }
  nodes.push(field('Notes', c.detail), field('Tags', c.tags, 'Words separated by spaces or commas'),
             h('label', {class: 'check'}, c.high, 'High priority'));
  return {controls: c, nodes};
}

// The form as the API takes it (APIItemWrite).
function formValue(kind, c) {
  const value = {kind, title: c.title.value, tags: tagList(c.tags.value), highPriority: c.high.checked,
                 dueHasTime: false, allDay: false};
  if (c.detail.value.trim()) value.detail = c.detail.value;
  if (kind === 'event') {
    value.allDay = c.allDay.checked;
    const start = fromInputs(c.startDay.value, value.allDay ? '' : c.startTime.value);
    let end = fromInputs(c.endDay.value || c.startDay.value, value.allDay ? '' : c.endTime.value);
    if (value.allDay && end && start && end <= start) end = addDays(start, 1);
    if (start && !c.endDay.value && !c.endTime.value && !value.allDay) end = new Date(start.getTime() + 3600000);
    if (start) value.start = wire(start);
    if (end) value.end = wire(end);
    if (c.location.value.trim()) value.location = c.location.value;
  } else {
    const due = fromInputs(c.dueDay.value, c.dueTime.value);
    if (due) {
      value.due = wire(due);
      value.dueHasTime = !!c.dueTime.value;
    } else if (c.dueTime.value) {
      value.dueHasTime = true;  // the API says what is missing
    }
  }
  return value;
}

function editItem(item, changed) {
  const {controls, nodes} = formFields(item.kind, item);
  const base = formValue(item.kind, controls);
  const moveTo = h('input', {name: 'when', placeholder: 'fri 4pm, tomorrow, 2h'});
  openDialog(`Edit ${item.kind}`, nodes, async () => {
    const edited = formValue(item.kind, controls);
    const body = {edit: edited, base};
    if (item.recurring && item.start) body.occurrenceStart = item.start;
    try {
      await api('PATCH', `/api/items/${encodeURIComponent(item.id)}`, body);
    } catch (error) {
      if (!withoutUndo(`Saved “${edited.title.trim()}”`, error)) throw error;
      changed();
      return;
    }
    say(`Saved “${edited.title.trim()}”.`);
    changed();
  }, (problem) => {
    const form = h('form', {class: 'move'},
      field('Move to', moveTo, 'A time as you would text it'),
      h('button', {type: 'submit', class: 'quiet'}, 'Move'));
    form.addEventListener('submit', async (event) => {
      event.preventDefault();
      if (!moveTo.value.trim()) return;
      try {
        const body = {when: moveTo.value};
        if (item.recurring && item.start) body.occurrenceStart = item.start;
        const moved = await api('PATCH', `/api/items/${encodeURIComponent(item.id)}`, body);
        document.getElementById('dialog').close();
        say(`Moved “${moved.title}” to ${whenText(moved) || 'no date'}.`);
        changed();
      } catch (error) {
        if (withoutUndo(`Moved “${item.title}”`, error)) {
          document.getElementById('dialog').close();
          changed();
          return;
        }
        problem.textContent = error.message;
        problem.hidden = false;
      }
    });
    return form;
  });
}

// The add form of a kind; keeps what was typed until it is saved.
function addForm(kind, one, added) {
  const {controls, nodes} = formFields(kind);
  draft(`add.${kind}.title`, controls.title);
  controls.title.placeholder = `New ${one}`;
  const more = h('details', {class: 'more'}, h('summary', {}, 'More'), nodes.slice(1));
  const button = h('button', {type: 'submit'}, 'Add');
  const form = h('form', {class: 'add', 'aria-label': `Add a ${one}`},
    h('div', {class: 'line'}, nodes[0], button), more);
  // The form is emptied after a save unless the title was typed on while the
  // answer was on its way: that typing is the next entry, and stays.
  const cleared = (title) => {
    if (controls.title.value !== title) return;
    dropDraft(`add.${kind}.title`);
    form.reset();
  };
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    button.disabled = true;
    const sent = controls.title.value;
    try {
      const value = formValue(kind, controls);
      const item = await api('POST', '/api/items', value);
      cleared(value.title);
      // A reminder without a date is kept as a todo: say where it went.
      const went = Object.entries(KINDS).find(([, k]) => k.kind === item.kind);
      say(item.kind === kind || !went ? `Added “${item.title}”.`
        : `Added “${item.title}” to ${went[1].title} (a ${one} needs a date).`);
      added();
    } catch (error) {
      if (withoutUndo(`Added “${sent.trim()}”`, error)) {
        cleared(sent);
        added();
      } else {
        failed(`Couldn't add the ${one}`, error);
      }
    } finally {
      button.disabled = false;
    }
  });
  return form;
}

// Rows grouped under day headings, the first FIRST_ROWS at once; `shown`
// remembers across reloads that the user asked for them all.
export function itemList(items, changed, view, empty, shown = {all: false}) {
  const box = h('div', {class: 'list-box'});
  if (!items.length) {
    put(box, h('p', {class: 'empty'}, empty));
    return box;
  }
  const draw = (count) => {
    clear(box);
    let heading = null;
    let list = null;
    for (const item of items.slice(0, count)) {
      const at = item.start || item.due;
      const label = item.completed ? 'Completed' : item.overdue ? 'Overdue' : at ? dayName(new Date(at)) : 'No date';
      if (label !== heading) {
        heading = label;
        list = h('ul', {class: 'rows'});
        put(box, h('h3', {class: 'day'}, label), list);
      }
      list.append(itemRow(item, changed, view));
    }
    if (items.length > count) {
      put(box, h('button', {type: 'button', class: 'quiet more-rows', onclick: () => {
        shown.all = true;
        draw(items.length);
      }}, `Show all ${items.length}`));
    }
  };
  draw(shown.all ? items.length : FIRST_ROWS);
  return box;
}

// The view of one kind: #/reminders, #/todos, #/tasks, #/cal.
export function kindView(name) {
  const {kind, title, one} = KINDS[name];
  return (main, route) => {
    const tag = route.params.get('tag') || '';
    let showDone = false;
    let from = startOfDay(new Date());
    const shown = {all: false};
    const list = h('div', {class: 'list', 'aria-live': 'polite'});
    const reload = async () => {
      const params = {kind, tag, completed: showDone ? '1' : ''};
      if (kind === 'event') {
        params.from = wire(from);
        params.to = wire(addDays(from, 7));
      }
      try {
        const items = await api('GET', query('/api/items', params));
        put(clear(list), itemList(items, reload, name,
          tag ? `No ${title.toLowerCase()} tagged #${tag}.` : `No ${title.toLowerCase()}.`, shown));
        if (kind === 'event') range.textContent = `${dayName(from)} – ${dayName(addDays(from, 6))}`;
      } catch (error) {
        failed(`Couldn't load ${title.toLowerCase()}`, error);
      }
    };
    const range = h('span', {class: 'range'});
    const tools = h('div', {class: 'tools'});
    if (kind === 'event') {
      const move = (days) => { from = addDays(from, days); reload(); };
      tools.append(
        h('button', {type: 'button', class: 'quiet', 'aria-label': 'Previous week', onclick: () => move(-7)}, '‹'),
        range,
        h('button', {type: 'button', class: 'quiet', 'aria-label': 'Next week', onclick: () => move(7)}, '›'),
        h('button', {type: 'button', class: 'quiet', onclick: () => { from = startOfDay(new Date()); reload(); }}, 'Today'));
    } else {
      tools.append(h('label', {class: 'check'},
        h('input', {type: 'checkbox', onchange: (e) => { showDone = e.target.checked; reload(); }}),
        'Show completed'));
    }
    put(main, 
      h('h1', {}, title),
      tag ? h('p', {class: 'filter'}, 'Tagged ', h('strong', {dir: 'auto'}, `#${tag}`), ' ',
              h('a', {href: `#/${name}`}, 'Show all')) : null,
      addForm(kind, one, reload), tools, list);
    return {reload, scopes: ['items']};
  };
}
