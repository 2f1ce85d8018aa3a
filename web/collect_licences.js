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
  seen.set(key, {
    name, version: meta.version, license: typeof meta.license === 'string' ? meta.license : '',
    homepage, description: meta.description || '', text: licenceText(dir),
  });
  for (const dep of Object.keys(meta.dependencies || {})) visit(dep, dir);
}

visit(start, root);
const list = [...seen.values()].sort((a, b) => (a.name === start ? -1 : b.name === start ? 1 : a.name.localeCompare(b.name)));
const missing = list.filter((p) => !p.text.trim() && !p.license);
if (missing.length) throw new Error('no licence for: ' + missing.map((p) => p.name).join(', '));
fs.writeFileSync(outFile, JSON.stringify(list, null, 1));
console.log(list.length + ' packages');
