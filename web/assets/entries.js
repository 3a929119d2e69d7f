// #/links and #/notes (#/notes/<id> opens one note): the saved links and
// notes of Quenbo's own database, with adding, editing and deleting.

import {
  h, clear, put, api, query, say, failed, when, tagList, tagChips, outLink, webAddress, field, draft,
  dropDraft, openDialog, offerUndo, withoutUndo, pictureButton,
} from './kit.js?v=0.1.0';

const FIRST_ROWS = 300;

function searchBox(label, value, changed) {
  const input = h('input', {type: 'search', value, placeholder: label, 'aria-label': label});
  let timer = null;
  input.addEventListener('input', () => {
    clearTimeout(timer);
    timer = setTimeout(() => changed(input.value), 250);
  });
  return input;
}

// The first FIRST_ROWS entries, the rest on request; `shown` remembers the
// request across reloads.
function rows(list, entries, draw, empty, shown) {
  clear(list);
  if (!entries.length) {
    list.append(h('p', {class: 'empty'}, empty));
    return;
  }
  const show = (count) => {
    put(clear(list), h('ul', {class: 'rows'}, entries.slice(0, count).map(draw)));
    if (entries.length > count) {
      list.append(h('button', {type: 'button', class: 'quiet more-rows', onclick: () => {
        shown.all = true;
        show(entries.length);
      }}, `Show all ${entries.length}`));
    }
  };
  show(shown.all ? entries.length : FIRST_ROWS);
}

function filterLine(view, tag) {
  if (!tag) return null;
  return h('p', {class: 'filter'}, 'Tagged ', h('strong', {dir: 'auto'}, `#${tag}`), ' ',
           h('a', {href: `#/${view}`}, 'Show all'));
}

// ---- Links ----

function linkFields(link = {}) {
  const c = {
    url: h('input', {name: 'url', type: 'url', required: true, value: link.url || '', placeholder: 'https://'}),
    title: h('input', {name: 'title', value: link.title || '', dir: 'auto'}),
    summary: h('textarea', {name: 'summary', rows: 3, value: link.summary || '', dir: 'auto'}),
    tags: h('input', {name: 'tags', value: (link.tags || []).join(' ')}),
  };
  return {c, nodes: [field('Link', c.url), field('Title', c.title, 'Empty: the page’s own title'),
                     field('Summary', c.summary), field('Tags', c.tags, 'Words separated by spaces or commas')]};
}

function linkValue(c) {
  const value = {url: c.url.value, title: c.title.value, tags: tagList(c.tags.value)};
  if (c.summary.value.trim()) value.summary = c.summary.value;
  return value;
}

function linkRow(link, reload) {
  const image = webAddress(link.imageURL || '');
  const icon = webAddress(link.iconURL || '');
  return h('li', {class: 'row link', 'data-id': link.id},
    image ? h('img', {class: 'preview', src: image, alt: '', loading: 'lazy', referrerpolicy: 'no-referrer'}) : null,
    h('div', {class: 'body'},
      h('span', {class: 'title', dir: 'auto'},
        icon ? h('img', {class: 'icon', src: icon, alt: '', width: 16, height: 16, loading: 'lazy',
                         referrerpolicy: 'no-referrer'}) : null,
        outLink(link.url, link.title)),
      h('span', {class: 'meta', dir: 'auto'}, [link.site, when(link.createdAt, false)].filter(Boolean).join(' · ')),
      link.summary ? h('span', {class: 'detail', dir: 'auto'}, link.summary) : null,
      tagChips(link.tags, (tag) => `#/links?tag=${encodeURIComponent(tag)}`)),
    h('div', {class: 'actions'},
      h('button', {type: 'button', class: 'quiet', 'aria-label': `Edit “${link.title}”`, onclick: () => {
        const {c, nodes} = linkFields(link);
        openDialog('Edit link', nodes, async () => {
          try {
            const saved = await api('PATCH', `/api/bookmarks/${link.id}`, linkValue(c));
            say(`Saved “${saved.title}”.`);
          } catch (error) {
            if (!withoutUndo(`Saved “${c.title.value.trim() || link.title}”`, error)) throw error;
          }
          reload();
        });
      }}, 'Edit'),
      h('button', {type: 'button', class: 'quiet danger', 'aria-label': `Delete “${link.title}”`, onclick: async () => {
        try {
          offerUndo(await api('DELETE', `/api/bookmarks/${link.id}`));
          reload();
        } catch (error) {
          if (withoutUndo(`Deleted “${link.title}”`, error)) reload();
          else failed("Couldn't delete the link", error);
        }
      }}, 'Delete')));
}

export function linksView(main, route) {
  const tag = route.params.get('tag') || '';
  let text = route.params.get('q') || '';
  const shown = {all: false};
  const list = h('div', {class: 'list', 'aria-live': 'polite'});
  const reload = async () => {
    try {
      const links = await api('GET', query('/api/bookmarks', {tag, q: text}));
      rows(list, links, (link) => linkRow(link, reload),
           tag || text ? 'No links match.' : 'No saved links yet. Text Quenbo a link, or add one here.', shown);
    } catch (error) {
      failed("Couldn't load the links", error);
    }
  };
  const {c, nodes} = linkFields();
  draft('add.link.url', c.url);
  const button = h('button', {type: 'submit'}, 'Save link');
  const form = h('form', {class: 'add', 'aria-label': 'Save a link'},
    h('div', {class: 'line'}, nodes[0], button),
    h('details', {class: 'more'}, h('summary', {}, 'More'), nodes.slice(1)));
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    button.disabled = true;
    try {
      const saved = await api('POST', '/api/bookmarks', linkValue(c));
      dropDraft('add.link.url');
      form.reset();
      say(`Saved “${saved.title}”.`);
      reload();
    } catch (error) {
      if (withoutUndo(`Saved “${c.title.value.trim() || c.url.value.trim()}”`, error)) {
        dropDraft('add.link.url');
        form.reset();
        reload();
      } else {
        failed("Couldn't save the link", error);
      }
    } finally {
      button.disabled = false;
    }
  });
  put(main, h('h1', {}, 'Links'), filterLine('links', tag), form,
              h('div', {class: 'tools'}, searchBox('Filter links', text, (value) => { text = value; reload(); })),
              list);
  return {reload, scopes: ['items', 'notes']};
}

// ---- Notes ----

function noteTitle(note) {
  if (note.title) return note.title;
  const line = note.text.split('\n', 1)[0];
  return line.length > 80 ? `${line.slice(0, 80)}…` : line || 'Untitled note';
}

function noteRow(note) {
  const excerpt = note.text.length > 240 ? `${note.text.slice(0, 240)}…` : note.text;
  return h('li', {class: 'row note', 'data-id': note.id},
    h('div', {class: 'body'},
      h('a', {class: 'title', href: `#/notes/${note.id}`, dir: 'auto'}, noteTitle(note)),
      note.title && excerpt ? h('span', {class: 'detail', dir: 'auto'}, excerpt) : null,
      note.summary ? h('span', {class: 'detail summary', dir: 'auto'}, note.summary) : null,
      h('span', {class: 'meta'}, when(note.createdAt, true)),
      tagChips(note.tags, (tag) => `#/notes?tag=${encodeURIComponent(tag)}`)));
}

function noteForm(note, saved, label) {
  const title = h('input', {name: 'title', value: note.title || '', dir: 'auto'});
  const text = h('textarea', {name: 'text', rows: note.id ? 16 : 4, value: note.text || '', dir: 'auto'});
  const key = `note.${note.id || 'new'}`;
  // An edit not yet saved (say, before the page was loaded again) comes back.
  draft(`${key}.title`, title, true);
  draft(`${key}.text`, text, true);
  const button = h('button', {type: 'submit'}, label);
  const form = h('form', {class: 'note-form', 'aria-label': label},
    field('Title', title), field('Note', text, '#words become tags'), h('div', {class: 'buttons'}, button));
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    button.disabled = true;
    try {
      const body = {text: text.value};
      if (title.value.trim()) body.title = title.value;
      const result = await api(note.id ? 'PATCH' : 'POST', note.id ? `/api/notes/${note.id}` : '/api/notes', body);
      dropDraft(`${key}.title`);
      dropDraft(`${key}.text`);
      if (!note.id) form.reset();
      say(`Saved “${noteTitle(result)}”.`);
      saved(result);
    } catch (error) {
      failed("Couldn't save the note", error);
    } finally {
      button.disabled = false;
    }
  });
  return form;
}

function oneNote(main, id) {
  const box = h('div', {class: 'note-page'});
  put(main, h('p', {}, h('a', {href: '#/notes'}, '‹ All notes')), box);
  let editing = null;
  // A note with changes not yet saved is not replaced under the typing.
  const dirty = () => editing &&
    (editing.text.value !== editing.note.text || editing.title.value !== (editing.note.title || ''));
  const reload = async () => {
    if (dirty()) return;
    try {
      const notes = await api('GET', '/api/notes?limit=-1');
      if (dirty()) return;  // typed while the list was on its way
      const note = notes.find((n) => String(n.id) === id);
      clear(box);
      if (!note) {
        put(box, h('h1', {}, 'Note'), h('p', {class: 'empty'}, 'This note is no longer there.'));
        return;
      }
      const form = noteForm(note, () => { editing = null; reload(); }, 'Save note');
      editing = {note, text: form.elements.text, title: form.elements.title};
      const unsaved = dirty() ? h('p', {class: 'filter'}, 'Your changes to this note are not saved yet. ',
        h('button', {type: 'button', class: 'quiet', onclick: () => {
          dropDraft(`note.${note.id}.title`);
          dropDraft(`note.${note.id}.text`);
          editing = null;
          reload();
        }}, 'Discard them')) : null;
      const image = note.sourceImage
        ? h('p', {}, pictureButton(note.sourceImage, 'The picture it came from'))
        : null;
      put(box, 
        h('h1', {dir: 'auto'}, noteTitle(note)),
        h('p', {class: 'meta'}, `Saved ${when(note.createdAt, true)}`),
        tagChips(note.tags, (tag) => `#/notes?tag=${encodeURIComponent(tag)}`),
        note.summary ? h('p', {class: 'summary', dir: 'auto'}, note.summary) : null,
        image,
        unsaved,
        form,
        h('button', {type: 'button', class: 'quiet danger', onclick: async () => {
          try {
            offerUndo(await api('DELETE', `/api/notes/${note.id}`));
            location.hash = '#/notes';
          } catch (error) {
            if (withoutUndo(`Deleted “${noteTitle(note)}”`, error)) location.hash = '#/notes';
            else failed("Couldn't delete the note", error);
          }
        }}, 'Delete note'));
    } catch (error) {
      failed("Couldn't load the note", error);
    }
  };
  return {reload, scopes: ['notes']};
}

export function notesView(main, route) {
  if (route.id) return oneNote(main, route.id);
  const tag = (route.params.get('tag') || '').toLowerCase();
  let text = route.params.get('q') || '';
  const shown = {all: false};
  const list = h('div', {class: 'list', 'aria-live': 'polite'});
  const reload = async () => {
    try {
      let notes = await api('GET', query('/api/notes', {q: text}));
      if (tag) notes = notes.filter((n) => n.tags.includes(tag));
      rows(list, notes, noteRow, tag || text ? 'No notes match.' : 'No notes yet. Text Quenbo “note: …”, or write one here.', shown);
    } catch (error) {
      failed("Couldn't load the notes", error);
    }
  };
  put(main, h('h1', {}, 'Notes'), filterLine('notes', tag),
              h('details', {class: 'add-note'}, h('summary', {}, 'Write a note'), noteForm({}, reload, 'Add note')),
              h('div', {class: 'tools'}, searchBox('Filter notes', text, (value) => { text = value; reload(); })),
              list);
  return {reload, scopes: ['notes']};
}
