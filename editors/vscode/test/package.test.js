// The package as vsce made it: the files the .vsix holds, the manifest's
// paths and version; and the launch attributes and settings against the
// manual pages of kasm51-dap and kasm51-lsp, which tell what the programs
// take. (activation.test.js runs the bundle itself.)
'use strict';

const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const cp = require('node:child_process');
const yauzl = require('yauzl');
const { root, built, stage, lsp, manifest } = require('./support.js');

const version = cp.execFileSync(lsp, ['--version'], { encoding: 'utf8' }).trim().replace(/^kasm51-lsp /, '');

// The names and the texts of a .vsix's entries.
function entries(file) {
  return new Promise((resolve, reject) => {
    yauzl.open(file, { lazyEntries: true }, (err, zip) => {
      if (err) return reject(err);
      const out = new Map();
      zip.on('entry', (entry) =>
        zip.openReadStream(entry, (e, stream) => {
          if (e) return reject(e);
          const chunks = [];
          stream.on('data', (c) => chunks.push(c));
          stream.on('end', () => {
            out.set(entry.fileName, Buffer.concat(chunks));
            zip.readEntry();
          });
        }),
      );
      zip.on('end', () => resolve(out));
      zip.on('error', reject);
      zip.readEntry();
    });
  });
}

test('the .vsix holds the extension\'s files and nothing else', async () => {
  const [major, minor, patch = '0'] = version.split('.');
  const vsix = path.join(built, `kasm51-${major}.${minor}.${patch}.vsix`);
  const got = await entries(vsix);
  assert.deepStrictEqual([...got.keys()].sort(), [
    '[Content_Types].xml',
    'extension.vsixmanifest',
    'extension/LICENSE.txt',
    'extension/dist/extension.js',
    'extension/language-configuration.json',
    'extension/package.json',
    'extension/readme.md',
    'extension/syntaxes/kasm51.tmLanguage.json',
  ]);
  const packaged = JSON.parse(got.get('extension/package.json'));
  assert.strictEqual(packaged.version, `${major}.${minor}.${patch}`);
  assert.ok(!packaged.devDependencies && !packaged.dependencies, 'the bundle holds the dependencies');
  // Each path the manifest names is a file of the package.
  const named = [packaged.main, ...packaged.contributes.grammars.map((g) => g.path), ...packaged.contributes.languages.map((l) => l.configuration)];
  for (const p of named) assert.ok(got.has(path.posix.join('extension', p)), p);
  // What vsce packed is what the build made.
  for (const f of ['dist/extension.js', 'syntaxes/kasm51.tmLanguage.json', 'language-configuration.json']) {
    assert.ok(got.get(`extension/${f}`).equals(fs.readFileSync(path.join(stage, f))), f);
  }
  assert.match(got.get('extension.vsixmanifest').toString(), /Id="kasm51" Version="[0-9.]+" Publisher="kasm51"/);
});

// The items of a manual page's section (".SS Launch", ".SH SETTINGS"): the
// first word after each `.TP`, its font request left out.
function manItems(page, heading) {
  const text = fs.readFileSync(path.join(root, page), 'utf8');
  const from = text.indexOf(`\n${heading}\n`);
  assert.ok(from >= 0, `${page}: ${heading}`);
  const body = text.slice(from + heading.length + 2).split(/\n\.S[HS] /)[0].split('\n');
  return body.flatMap((l, i) => (l === '.TP' ? [body[i + 1].replace(/^\.BR? /, '').split(' ')[0]] : []));
}

test('the launch attributes are those the adapter\'s manual page lists', () => {
  const attributes = manifest.contributes.debuggers[0].configurationAttributes.launch;
  assert.deepStrictEqual(Object.keys(attributes.properties), manItems('kasm51-dap.1', '.SS Launch'));
  assert.deepStrictEqual(attributes.required, ['program']);
  for (const [name, p] of Object.entries(attributes.properties)) assert.ok(p.markdownDescription, name);
});

test('the server\'s settings are those its manual page lists', () => {
  const properties = Object.keys(manifest.contributes.configuration.properties);
  const server = ['kasm51.server.path', 'kasm51.debugger.path', 'kasm51.trace.server'];
  assert.deepStrictEqual(properties.filter((p) => !server.includes(p)).map((p) => p.replace(/^kasm51\./, '')),
    manItems('kasm51-lsp.1', '.SH SETTINGS'));
  assert.deepStrictEqual(manifest.contributes.configuration.properties['kasm51.encoding'].enum, ['utf-8', 'latin1', 'cp437']);
});
