// Writes the licences of the packages whose code the diagram script bundle holds, as JSON for
// the licences page: the locked dependency tree of the renderer, without the packages that
// only its command-line tools and development builds use (they are not in the browser bundle).
'use strict';
const fs = require('fs');
const path = require('path');

const [root, start, outFile] = process.argv.slice(2);
const notBundled = new Set([
  'commander', 'iconv-lite', 'rw', 'safer-buffer',            // the CSV parser's command-line tools
  'uvu', 'dequal', 'diff', 'kleur', 'sade', 'mri', 'debug', 'ms', // development builds' checks and logs
  'character-entities',                                        // the browser build decodes entities with the DOM
]);

function packageDir(name, from) {
  for (let dir = from; ; dir = path.dirname(dir)) {
    const candidate = path.join(dir, 'node_modules', name);
    if (fs.existsSync(path.join(candidate, 'package.json'))) return candidate;
    if (dir === root || dir === path.dirname(dir)) throw new Error('package not installed: ' + name);
  }
}

function licenceText(dir) {
  const names = fs.readdirSync(dir).filter((f) => /^(licen[cs]e|copying)(\.|-|$)/i.test(f)).sort();
  return names.map((f) => fs.readFileSync(path.join(dir, f), 'utf8')).join('\n');
}

// Packages published without a licence file name the licence in their metadata only; for the
// MIT licence its standard text with the author as the holder is the licence they grant.
const kMit = 'Permission is hereby granted, free of charge, to any person obtaining a copy of this software and ' +
  'associated documentation files (the "Software"), to deal in the Software without restriction, including ' +
  'without limitation the rights to use, copy, modify, merge, publish, distribute, sublicense, and/or sell ' +
  'copies of the Software, and to permit persons to whom the Software is furnished to do so, subject to the ' +
  'following conditions:\n\nThe above copyright notice and this permission notice shall be included in all ' +
  'copies or substantial portions of the Software.\n\nTHE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ' +
  'ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A ' +
  'PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ' +
  'ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, ' +
  'OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.\n';
function authorOf(meta) {
  const a = meta.author;
  if (!a) return '';
  return typeof a === 'string' ? a.replace(/\s*[<(].*$/, '') : a.name || '';
}

const seen = new Map();
function visit(name, from) {
  if (name.startsWith('@types/') || notBundled.has(name)) return;
  const dir = packageDir(name, from);
  const meta = JSON.parse(fs.readFileSync(path.join(dir, 'package.json'), 'utf8'));
  const key = name + '@' + meta.version;
  if (seen.has(key)) return;
  let homepage = meta.homepage || (meta.repository && (meta.repository.url || meta.repository)) || '';
  if (typeof homepage !== 'string') homepage = '';
  homepage = homepage.replace(/^git\+/, '').replace(/\.git$/, '').replace(/^git:\/\//, 'https://').replace(/^github:/, '');
  if (homepage && !/^https?:\/\//.test(homepage)) homepage = 'https://github.com/' + homepage;
  const license = typeof meta.license === 'string' ? meta.license : '';
  let text = licenceText(dir);
  if (!text.trim() && license === 'MIT')
    text = 'MIT License\n\nCopyright (c) ' + (authorOf(meta) || 'the authors of ' + name) + '\n\n' + kMit;
  seen.set(key, { name, version: meta.version, license, homepage, description: meta.description || '', text });
  for (const dep of Object.keys(meta.dependencies || {})) visit(dep, dir);
}

visit(start, root);
const list = [...seen.values()].sort((a, b) => (a.name === start ? -1 : b.name === start ? 1 : a.name.localeCompare(b.name)));
const missing = list.filter((p) => !p.text.trim());
if (missing.length) throw new Error('no licence for: ' + missing.map((p) => p.name).join(', '));
fs.writeFileSync(outFile, JSON.stringify(list, null, 1));
console.log(list.length + ' packages');
