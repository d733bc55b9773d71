// The debug adapter started as the extension starts it (launch.js's
// executable with the manifest's default settings: kasm51-dap found on the
// PATH) and driven by a real client (@vscode/debugadapter-testsupport):
// each snippet of the contribution as VS Code inserts it; and the
// configurations the extension refuses before any adapter starts. (F5
// without a launch.json is activation.test.js's.)
'use strict';

const { test, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { DebugClient } = require('@vscode/debugadapter-testsupport');
const { manifest, defaultSettings } = require('./support.js');
const { adapterExecutable, serverExecutable, resolveLaunch } = require('../src/launch.js');

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kasm51-vscode-dap-'));
after(() => fs.rmSync(dir, { recursive: true, force: true }));
const source = [
  'COUNT   DATA 30H',
  'START:  MOV COUNT,#0',
  'LOOP:   INC COUNT',
  '        MOV A,COUNT',
  '        CJNE A,#3,LOOP',
  'DONE:   SJMP DONE',
  '        END',
];
const program = path.join(dir, 'count.asm');
fs.writeFileSync(program, source.join('\n') + '\n');

const debuggers = manifest.contributes.debuggers;
const initial = debuggers[0].initialConfigurations[0];

// VS Code's part, on each text of a snippet's body: a value written as
// ^"TEXT" is TEXT, in which \$ is a '$'; a placeholder ${N:TEXT} becomes
// its TEXT; then the variables are put in (the snippet's program is the
// fixture, in the workspace folder).
function substituted(value) {
  if (Array.isArray(value)) return value.map(substituted);
  if (value && typeof value === 'object') return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, substituted(v)]));
  if (typeof value !== 'string') return value;
  const raw = /^\^"(.*)"$/s.exec(value);
  return (raw ? raw[1].replace(/\\\$/g, '$') : value)
    .replace(/\$\{\d+:([^}]*)\}/g, '$1')
    .replace(/\$\{workspaceFolder\}\/prog\.asm/g, program)
    .split('${file}')
    .join(program);
}

async function client() {
  const { command, args } = adapterExecutable(defaultSettings());
  assert.strictEqual(command, 'kasm51-dap');
  assert.deepStrictEqual(args, []);
  const dc = new DebugClient('env', command, 'kasm51');
  dc.defaultTimeout = 60000;
  await dc.start();
  return dc;
}

test('each snippet launches as VS Code inserts it', async () => {
  const snippets = debuggers[0].configurationSnippets;
  assert.ok(snippets.length >= 2);
  for (const snippet of snippets) {
    const config = substituted(snippet.body);
    assert.strictEqual(config.program, program, snippet.label);
    assert.deepStrictEqual(resolveLaunch(config, initial, null), { config }, snippet.label);
    const dc = await client();
    try {
      await Promise.all([dc.waitForEvent('initialized'), dc.launch(config)]);
    } catch (e) {
      assert.fail(`${snippet.label}: ${e.message}`);
    } finally {
      await dc.stop();
    }
  }
});

test('a launch the extension refuses, with its reason', () => {
  assert.match(resolveLaunch({}, initial, null).error, /Open a kasm51 source/);
  assert.match(resolveLaunch({}, initial, { languageId: 'plaintext' }).error, /Open a kasm51 source/);
  assert.match(resolveLaunch({ type: 'kasm51', request: 'launch', name: 'x' }, initial, null).error, /needs "program"/);
  assert.match(resolveLaunch({ type: 'kasm51', request: 'launch', name: 'x', program: '' }, initial, null).error, /needs "program"/);
  assert.throws(() => adapterExecutable({ debugger: { path: ' ' } }), /kasm51\.debugger\.path is empty/);
});

test('a program\'s setting: a name for the PATH, a path as it stands or from the workspace folder', () => {
  const cases = [
    [' kasm51-dap ', '/w', 'kasm51-dap'],
    ['/opt/kasm51/bin/kasm51-dap', '/w', '/opt/kasm51/bin/kasm51-dap'],
    ['build/kasm51-dap', '/w', '/w/build/kasm51-dap'],
    ['./build/kasm51-dap', '/w', '/w/build/kasm51-dap'],
    ['build/kasm51-dap', undefined, 'build/kasm51-dap'],
  ];
  for (const [setting, folder, want] of cases) {
    assert.strictEqual(adapterExecutable({ debugger: { path: setting }, folder }).command, want, setting);
    assert.strictEqual(serverExecutable({ server: { path: setting }, folder }).command, want, setting);
  }
  assert.strictEqual(serverExecutable({ server: { path: '' } }), null);
});
