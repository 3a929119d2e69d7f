// #/ask and #/ask/<conversation>: questions to Quenbo and its assistant,
// the stored conversations, each answer as it comes (also when the model is
// not available).

import {h, clear, put, api, say, failed, when, outLink, field, draft, dropDraft} from './kit.js?v=0.1.0';

const AGENTS = [['auto', 'Whoever fits'], ['quenbo', 'Quenbo (your entries)'], ['quenai', 'QuenAI (general)']];

function cited(entry) {
  let target = null;
  if (entry.item) {
    const view = {reminder: 'reminders', todo: 'todos', task: 'tasks', event: 'cal'}[entry.item.kind] || 'reminders';
    target = h('a', {href: `#/${view}`, dir: 'auto'}, entry.title);
  } else if (entry.bookmark) {
    target = outLink(entry.bookmark.url, entry.title);
  } else if (entry.noteID !== undefined) {
    target = h('a', {href: `#/notes/${entry.noteID}`, dir: 'auto'}, entry.title);
  } else {
    target = h('span', {dir: 'auto'}, entry.title);
  }
  return h('li', {value: entry.n},
    target,
    entry.status ? h('span', {class: `badge ${entry.status}`}, entry.status) : null,
    entry.detail ? h('span', {class: 'meta', dir: 'auto'}, ` ${entry.detail}`) : null);
}

export function answerBlock(answer) {
  if (!answer) return h('p', {class: 'meta'}, 'This answer could not be read.');
  const groups = [];
  let current = null;
  for (const entry of answer.items) {
    if (!current || current.group !== (entry.group || '')) {
      current = {group: entry.group || '', entries: []};
      groups.push(current);
    }
    current.entries.push(entry);
  }
  return h('div', {class: 'answer'},
    h('p', {class: 'text', dir: 'auto'}, answer.text),
    groups.map((g) => [g.group ? h('h4', {}, g.group) : null, h('ol', {class: 'cited'}, g.entries.map(cited))]),
    answer.more ? h('p', {class: 'meta'}, `${answer.more} more not listed.`) : null,
    answer.note ? h('p', {class: 'note', dir: 'auto'}, answer.note) : null,
    answer.sources.length ? h('p', {class: 'meta'}, 'Looked at: ',
      answer.sources.map((s) => (s.count !== undefined ? `${s.label} (${s.count})` : s.label)).join(', ')) : null);
}

function exchange(question, answer) {
  return [h('div', {class: 'bubble question', dir: 'auto'}, question), h('div', {class: 'bubble'}, answerBlock(answer))];
}

export function askView(main, route) {
  let thread = route.id || '';
  const threads = h('ul', {class: 'threads', 'aria-label': 'Conversations'});
  const talk = h('div', {class: 'talk', 'aria-live': 'polite'});
  const title = h('h2', {dir: 'auto'}, 'New conversation');
  const text = h('textarea', {name: 'text', rows: 2, required: true, dir: 'auto', placeholder: 'What’s on Friday? What did I save about tents?'});
  draft(`ask.${thread || 'new'}`, text);
  const agent = h('select', {name: 'agent'}, AGENTS.map(([value, label]) => h('option', {value}, label)));
  const button = h('button', {type: 'submit'}, 'Ask');
  const form = h('form', {class: 'ask-form', 'aria-label': 'Ask'},
    field('Question', text), field('Who answers', agent), h('div', {class: 'buttons'}, button));
  text.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && !event.shiftKey) {
      event.preventDefault();
      form.requestSubmit();
    }
  });
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    if (!text.value.trim()) return;
    button.disabled = true;
    const question = text.value;
    try {
      const body = {text: question, agent: agent.value};
      if (thread) body.thread = thread;
      const answer = await api('POST', '/api/ask', body);
      dropDraft(`ask.${thread || 'new'}`);
      text.value = '';
      talk.append(...exchange(question, answer));
      if (answer.threadTitle) title.textContent = answer.threadTitle;
      if (!thread && answer.thread) {
        thread = answer.thread;
        history.replaceState(null, '', `#/ask/${encodeURIComponent(thread)}`);
      }
      listThreads();
    } catch (error) {
      failed("Couldn't ask", error);
    } finally {
      button.disabled = false;
    }
  });

  const listThreads = async () => {
    try {
      const all = await api('GET', '/api/chats');
      put(clear(threads), 
        h('li', {}, h('a', {href: '#/ask', class: thread ? '' : 'current'}, '+ New conversation')),
        all.map((t) => h('li', {class: t.id === thread ? 'current' : ''},
          h('a', {href: `#/ask/${encodeURIComponent(t.id)}`, dir: 'auto'}, t.title),
          h('span', {class: 'meta'}, `${when(t.updatedAt, true)} · ${t.messageCount / 2 | 0} asked`),
          h('button', {type: 'button', class: 'quiet danger', 'aria-label': `Delete “${t.title}”`, onclick: async () => {
            try {
              await api('DELETE', `/api/chats/${encodeURIComponent(t.id)}`);
              say(`Deleted “${t.title}”.`);
              if (t.id === thread) location.hash = '#/ask';
              else listThreads();
            } catch (error) {
              failed("Couldn't delete the conversation", error);
            }
          }}, 'Delete'))));
    } catch (error) {
      failed("Couldn't load the conversations", error);
    }
  };

  const reload = async () => {
    await listThreads();
    if (!thread) return;
    try {
      const detail = await api('GET', `/api/chats/${encodeURIComponent(thread)}`);
      title.textContent = detail.title;
      clear(talk);
      let question = null;
      for (const message of detail.messages) {
        if (message.role === 'user') {
          question = message.text || '';
        } else {
          talk.append(...exchange(question || '', message.answer));
          question = null;
        }
      }
      if (question !== null) talk.append(h('div', {class: 'bubble question', dir: 'auto'}, question));
    } catch (error) {
      failed("Couldn't open the conversation", error);
    }
  };
  put(main, h('h1', {}, 'Ask'),
    h('div', {class: 'ask'}, h('aside', {}, threads), h('section', {class: 'conversation'}, title, talk, form)));
  return {reload, scopes: []};
}
