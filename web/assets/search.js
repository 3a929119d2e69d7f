// #/search?q=…: one search over items, notes and links; #/search?tag=…:
// everything with that tag; without either, the tags in use with how often
// each is used.

import {h, clear, put, api, query, failed, when, outLink} from './kit.js?v=0.1.0';
import {itemList} from './items.js?v=0.1.0';

function noteLine(note) {
  const title = note.title || note.text.split('\n', 1)[0].slice(0, 80) || 'Untitled note';
  return h('li', {class: 'row note'}, h('div', {class: 'body'},
    h('a', {class: 'title', href: `#/notes/${note.id}`, dir: 'auto'}, title),
    h('span', {class: 'meta'}, when(note.createdAt, true))));
}

function linkLine(link) {
  return h('li', {class: 'row link'}, h('div', {class: 'body'},
    h('span', {class: 'title', dir: 'auto'}, outLink(link.url, link.title)),
    link.site ? h('span', {class: 'meta', dir: 'auto'}, link.site) : null));
}

function results(box, found, reload) {
  const total = found.items.length + found.notes.length + found.links.length;
  clear(box);
  if (!total) {
    put(box, h('p', {class: 'empty'}, 'Nothing found.'));
    return;
  }
  if (found.items.length) {
    put(box, h('section', {'aria-label': 'Items'}, h('h2', {}, 'Reminders and events'),
                 itemList(found.items, reload, 'reminders', '')));
  }
  if (found.notes.length) {
    put(box, h('section', {'aria-label': 'Notes'}, h('h2', {}, 'Notes'),
                 h('ul', {class: 'rows'}, found.notes.map(noteLine))));
  }
  if (found.links.length) {
    put(box, h('section', {'aria-label': 'Links'}, h('h2', {}, 'Links'),
                 h('ul', {class: 'rows'}, found.links.map(linkLine))));
  }
}

// How often each tag is used by open items, links and notes, in the order
// Quenbo ranks them (most used first).
async function tagCounts() {
  const [names, items, links, notes] = await Promise.all([
    api('GET', '/api/tags'), api('GET', '/api/items'), api('GET', '/api/bookmarks?limit=-1'),
    api('GET', '/api/notes?limit=-1')]);
  const counts = new Map();
  for (const entry of [...items.filter((i) => !i.completed), ...links, ...notes]) {
    for (const tag of new Set(entry.tags)) counts.set(tag, (counts.get(tag) || 0) + 1);
  }
  const ordered = [...names, ...[...counts.keys()].filter((t) => !names.includes(t)).sort()];
  return ordered.map((tag) => [tag, counts.get(tag) || 0]);
}

export function searchView(main, route) {
  const tag = route.params.get('tag') || '';
  const input = h('input', {type: 'search', name: 'q', value: route.params.get('q') || '',
                            placeholder: 'Words to find', 'aria-label': 'Search'});
  const form = h('form', {class: 'add', role: 'search'},
    h('div', {class: 'line'}, input, h('button', {type: 'submit'}, 'Search')));
  const box = h('div', {class: 'list', 'aria-live': 'polite'});
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    location.hash = query('#/search', {q: input.value.trim()});
  });
  const reload = async () => {
    const text = input.value.trim();
    try {
      if (tag) {
        const [items, links, notes] = await Promise.all([
          api('GET', query('/api/items', {tag})), api('GET', query('/api/bookmarks', {tag})),
          api('GET', '/api/notes?limit=-1')]);
        results(box, {items, links, notes: notes.filter((n) => n.tags.includes(tag.toLowerCase()))}, reload);
      } else if (text) {
        results(box, await api('GET', query('/api/search', {q: text, limit: 25})), reload);
      } else {
        const counts = await tagCounts();
        put(clear(box), h('h2', {}, 'Tags'), counts.length
          ? h('ul', {class: 'tag-counts'}, counts.map(([name, n]) => h('li', {},
              h('a', {class: 'tag', href: `#/search?tag=${encodeURIComponent(name)}`, dir: 'auto'}, `#${name}`),
              h('span', {class: 'count', 'aria-label': `used ${n} times`}, String(n)))))
          : h('p', {class: 'empty'}, 'No tags yet. Add #words to reminders, links or notes.'));
      }
    } catch (error) {
      failed("Couldn't search", error);
    }
  };
  put(main, h('h1', {}, tag ? `#${tag}` : 'Search'), form, box);
  if (!tag && !input.value) setTimeout(() => input.focus(), 0);
  return {reload, scopes: ['items', 'notes']};
}
