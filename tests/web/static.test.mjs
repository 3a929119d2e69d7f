// The web folder as files: small enough for a quick first load, no inline
// script or style for the content policy to refuse, and every reference to
// an asset stamped with the program's version, so that a browser that keeps
// assets for a year (as the server allows) takes the new ones after an update.

import {test} from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const web = process.env.QUENBO_WEB_SOURCE ||
  path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'web');
const version = process.env.QUENBO_VERSION;

function files(folder) {
  return fs.readdirSync(folder, {withFileTypes: true}).flatMap((entry) => {
    const full = path.join(folder, entry.name);
    return entry.isDirectory() ? files(full) : [full];
  });
}

test('the static files weigh under 150 KB together', () => {
  const total = files(web).reduce((sum, file) => sum + fs.statSync(file).size, 0);
  assert.ok(total < 150 * 1024, `${total} bytes`);
});

test('the page has no inline script, style or event handler', () => {
  for (const file of files(web).filter((f) => f.endsWith('.html'))) {
    const html = fs.readFileSync(file, 'utf8');
    for (const tag of html.match(/<script\b[^>]*>/g) || []) assert.match(tag, /\bsrc=/, `${file}: ${tag}`);
    assert.doesNotMatch(html, /<script\b[^>]*>[^<\s]/, `${file}: a script with content`);
    assert.doesNotMatch(html, /<style\b/, `${file}: a style element`);
    assert.doesNotMatch(html, /\sstyle=/, `${file}: a style attribute`);
    assert.doesNotMatch(html, /\son[a-z]+=/, `${file}: an event handler attribute`);
    assert.doesNotMatch(html, /(src|href)="(https?:)?\/\//, `${file}: a file from another site`);
  }
  for (const file of files(web).filter((f) => f.endsWith('.js'))) {
    const js = fs.readFileSync(file, 'utf8');
    assert.doesNotMatch(js, /\binnerHTML\b|\bouterHTML\b|insertAdjacentHTML|document\.write|\beval\(|new Function\(/,
                        `${file} builds markup from text`);
  }
});

test('every reference to an asset carries the version and names a file that is there', () => {
  assert.ok(version, 'QUENBO_VERSION is not set: run through CTest');
  let seen = 0;
  for (const file of files(web).filter((f) => /\.(html|js|css)$/.test(f))) {
    const text = fs.readFileSync(file, 'utf8');
    const references = [
      ...text.matchAll(/(?:src|href)="(assets\/[^"]+)"/g),
      ...text.matchAll(/from '(\.\/[^']+)'/g),
      ...text.matchAll(/import\('(\.\/[^']+)'\)/g),
    ].map((m) => m[1]);
    for (const reference of references) {
      seen += 1;
      const [name, stamp] = reference.split('?');
      assert.equal(stamp, `v=${version}`, `${path.relative(web, file)}: ${reference}`);
      assert.ok(fs.existsSync(path.join(path.dirname(file), name)), `${path.relative(web, file)}: ${reference} is missing`);
    }
  }
  assert.ok(seen > 10, `only ${seen} references found`);
});
