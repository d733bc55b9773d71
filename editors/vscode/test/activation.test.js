// The extension's bundle as packaged (dist/extension.js), activated in a
// stand-in for VS Code's API (vscode_host.js) with the manifest's default
// settings: its language client starts the real kasm51-lsp (found on the
// PATH), which answers with its capabilities, and a document opened gets
// kasm51's diagnostics in the host; the debug adapter it registers starts
// the real kasm51-dap, which runs the configuration F5 makes without a
// launch.json; deactivation ends the server with status 0.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const cp = require('node:child_process');
const Module = require('node:module');
const { DebugClient } = require('@vscode/debugadapter-testsupport');
const { stage, manifest, defaultSettings } = require('./support.js');
const { createHost } = require('./vscode_host.js');

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kasm51-vscode-ext-'));
// The settings as VS Code reads them: "server.path" and so on, each its default.
const settings = Object.fromEntries(
  Object.entries(manifest.contributes.configuration.properties).map(([k, p]) => [k.replace(/^kasm51\./, ''), p.default]),
);
const { vscode, control } = createHost(settings);
const spawned = [];
// The servers started: the processes but the debug client's ('env kasm51-dap').
const servers = () => spawned.filter((s) => s.command !== 'env');
let extension;

before(async () => {
  // The bundle gets the host for 'vscode'; the processes it starts are kept.
  const load = Module._load;
  Module._load = function (request, ...rest) {
    return request === 'vscode' ? vscode : load.call(this, request, ...rest);
  };
  const spawn = cp.spawn;
  cp.spawn = function (command, args, options) {
    const child = spawn.call(this, command, args, options);
    const exit = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
    spawned.push({ command, args, exit });
    return child;
  };
  try {
    extension = require(path.join(stage, 'dist/extension.js'));
  } finally {
    Module._load = load;
  }
  await extension.activate({ subscriptions: [], extensionPath: stage, extension: { packageJSON: manifest } });
});

after(() => fs.rmSync(dir, { recursive: true, force: true }));

test('activation starts kasm51-lsp, which answers with its capabilities', () => {
  assert.deepStrictEqual(control.shown, []);
  assert.deepStrictEqual(servers().map((s) => [s.command, s.args]), [['kasm51-lsp', ['--stdio']]]);
  // The client registers a provider for each capability the server answered.
  const kinds = new Set(control.registered.map((r) => r.kind));
  for (const kind of ['registerHoverProvider', 'registerCompletionItemProvider', 'registerDefinitionProvider',
    'registerRenameProvider', 'registerCodeActionsProvider', 'registerDocumentFormattingEditProvider', 'registerInlayHintsProvider']) {
    assert.ok(kinds.has(kind), kind);
  }
  const hover = control.registered.find((r) => r.kind === 'registerHoverProvider');
  assert.deepStrictEqual(JSON.parse(JSON.stringify(hover.args[0])), [{ language: 'kasm51' }]);
  assert.ok(control.registered.some((r) => r.kind === 'command' && r.args[0] === 'kasm51.showCycles'), 'the server\'s command');
});

test('a kasm51 document opened gets kasm51\'s diagnostics', async () => {
  const file = path.join(dir, 'errors.asm');
  const doc = control.open(file, '        MOV A,#1\n        MOVE A,B\n        END\n');
  const got = (await control.diagnosticsOf(doc)).map((d) => [d.range.start.line, d.message, d.source]);
  assert.deepStrictEqual(got, [[1, 'bad operation', 'kasm51']]);
});

test('the debugger runs the open source through the adapter the extension starts', async () => {
  assert.strictEqual(control.debug.factory.type, 'kasm51');
  assert.strictEqual(control.debug.provider.type, 'kasm51');
  const file = path.join(dir, 'loop.asm');
  fs.writeFileSync(file, 'START:  MOV R7,#3\nLOOP:   DJNZ R7,LOOP\nDONE:   SJMP DONE\n        END\n');
  control.setActiveEditor(control.open(file, fs.readFileSync(file, 'utf8')));
  // F5 without a launch.json: an empty configuration, made whole by the
  // extension; VS Code then puts the file's path for ${file}.
  const config = await control.debug.provider.provider.resolveDebugConfiguration(undefined, {});
  assert.strictEqual(config.program, '${file}');
  config.program = file;
  const executable = control.debug.factory.factory.createDebugAdapterDescriptor({ configuration: config });
  assert.deepStrictEqual([executable.command, executable.args], ['kasm51-dap', []]);
  const dc = new DebugClient('env', executable.command, 'kasm51');
  dc.defaultTimeout = 60000;
  await dc.start();
  try {
    const [entry] = await Promise.all([
      dc.waitForEvent('stopped'),
      dc.waitForEvent('initialized').then(() => dc.configurationDoneRequest()),
      dc.launch(config),
    ]);
    assert.strictEqual(entry.body.reason, 'entry');
    await dc.setBreakpointsRequest({ source: { path: file }, breakpoints: [{ line: 3 }] });
    const [stop] = await Promise.all([dc.waitForEvent('stopped'), dc.continueRequest({ threadId: 1 })]);
    assert.strictEqual(stop.body.reason, 'breakpoint');
    assert.strictEqual((await dc.evaluateRequest({ expression: 'r7', context: 'watch' })).body.result, '00h');
  } finally {
    await dc.stop();
  }
  // An adapter that is not there is refused with the setting that names it.
  settings['debugger.path'] = 'no-such-adapter';
  assert.throws(() => control.debug.factory.factory.createDebugAdapterDescriptor({ configuration: config }),
    /'no-such-adapter' was not found on the PATH\. The setting kasm51\.debugger\.path names it/);
  settings['debugger.path'] = 'kasm51-dap';
  // Without a kasm51 source open, F5 is refused with the reason.
  control.setActiveEditor(null);
  assert.strictEqual(await control.debug.provider.provider.resolveDebugConfiguration(undefined, {}), undefined);
  assert.match(control.shown.pop()[1], /Open a kasm51 source/);
});

test('a new server path stops the server and starts the one named, or says why not', async () => {
  settings['server.path'] = path.join(dir, 'no-such-server');
  const message = control.nextMessage();
  control.fireConfiguration(['kasm51.server.path']);
  assert.strictEqual(await servers()[0].exit, 0, 'the first server shut down');
  const [kind, text] = await message;
  assert.strictEqual(kind, 'error');
  assert.match(text, /no-such-server' was not found\. The setting kasm51\.server\.path names it/);
  assert.strictEqual(servers().length, 1, 'nothing started in its place');
  // Named again, twice at once: one server serves, the other is stopped.
  settings['server.path'] = 'kasm51-lsp';
  await Promise.all([control.fireConfiguration(['kasm51.server.path']), control.fireConfiguration(['kasm51.server.path'])]);
  const started = servers().slice(1);
  assert.strictEqual(started.length, 2);
  assert.strictEqual(await started[0].exit, 0);
  const doc = control.open(path.join(dir, 'again.asm'), '        SJMP NOWHERE\n        END\n');
  const got = (await control.diagnosticsOf(doc)).map((d) => d.message);
  assert.deepStrictEqual(got, ['undefined identification : NOWHERE']);
});

test('deactivation shuts kasm51-lsp down: it ends with status 0', async () => {
  await extension.deactivate();
  const all = servers();
  assert.strictEqual(all.length, 3);
  const last = all[2];
  assert.strictEqual(last.command, 'kasm51-lsp');
  assert.strictEqual(await last.exit, 0);
});
