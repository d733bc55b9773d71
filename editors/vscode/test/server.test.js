// The language server started as the extension starts it (launch.js's
// executable with the manifest's default settings: kasm51-lsp found on the
// PATH), spoken to through the protocol library that vscode-languageclient
// is built on: the server's own completion of the mnemonic field, each
// item highlighted by the grammar as a mnemonic or directive; and the
// server's semantic tokens of every example, each agreeing with the
// grammar's token at that place.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const cp = require('node:child_process');
const rpc = require('vscode-languageserver-protocol/node');
const { defaultSettings, loadGrammar, tokenize, short, examples } = require('./support.js');
const { serverExecutable, serverSettings } = require('../src/launch.js');
const { SCOPES } = require('../src/grammar.js');

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kasm51-vscode-'));
let server, connection, legend;
const exited = [];

before(async () => {
  const { command, args } = serverExecutable(defaultSettings());
  assert.strictEqual(command, 'kasm51-lsp');
  server = cp.spawn(command, args, { stdio: ['pipe', 'pipe', 'inherit'] });
  const exit = new Promise((resolve) => server.on('exit', (code) => resolve(code)));
  exited.push(exit);
  connection = rpc.createProtocolConnection(new rpc.StreamMessageReader(server.stdout), new rpc.StreamMessageWriter(server.stdin));
  connection.listen();
  const init = await connection.sendRequest(rpc.InitializeRequest.type, {
    processId: process.pid,
    rootUri: null,
    capabilities: { textDocument: { semanticTokens: { requests: { full: true }, tokenTypes: [], tokenModifiers: [], formats: ['relative'] } } },
    initializationOptions: serverSettings(defaultSettings()),
  });
  legend = init.capabilities.semanticTokensProvider.legend;
  await connection.sendNotification(rpc.InitializedNotification.type, {});
});

after(async () => {
  await connection.sendRequest(rpc.ShutdownRequest.type);
  await connection.sendNotification(rpc.ExitNotification.type);
  assert.strictEqual(await exited[0], 0, 'the server ends with status 0 after shutdown and exit');
  connection.dispose();
  fs.rmSync(dir, { recursive: true, force: true });
});

let opened = 0;
// Opens a text as a document; its URI.
async function open(text, name = `doc${++opened}.asm`) {
  const uri = `file://${path.join(dir, name)}`;
  await connection.sendNotification(rpc.DidOpenTextDocumentNotification.type, {
    textDocument: { uri, languageId: 'kasm51', version: 1, text },
  });
  return uri;
}

test('the server\'s mnemonics and directives are highlighted as such', async () => {
  const uri = await open('        \n        END\n');
  const list = await connection.sendRequest(rpc.CompletionRequest.type, { textDocument: { uri }, position: { line: 0, character: 8 } });
  const words = (Array.isArray(list) ? list : list.items).map((i) => i.label);
  assert.ok(words.includes('mov') || words.includes('MOV'), words.join(' '));
  const grammar = await loadGrammar();
  for (const w of words) {
    const [tokens] = tokenize(grammar, [`        ${w} x`]);
    const got = tokens.find(([text]) => text === w);
    assert.ok(got && [SCOPES.mnemonics, SCOPES.directives].includes(short(got[1])), `${w}: ${got}`);
  }
});

// The grammar's scope that each of the server's token types may have (the
// server knows what a name is; the grammar sees a name).
const agrees = {
  keyword: [SCOPES.mnemonics, SCOPES.directives],
  number: [SCOPES.number],
  function: [SCOPES.label, SCOPES.name],
  variable: [SCOPES.keywords, SCOPES.indirect, SCOPES.names, SCOPES.name, SCOPES.definition],
  enumMember: [SCOPES.names],
  macro: [SCOPES.name, SCOPES.definition],
};

test('the grammar agrees with the server\'s semantic tokens on every example', async () => {
  const grammar = await loadGrammar();
  let compared = 0;
  for (const file of examples()) {
    const text = fs.readFileSync(file, 'utf8');
    const uri = await open(text, path.basename(file));
    const { data } = await connection.sendRequest(rpc.SemanticTokensRequest.type, { textDocument: { uri } });
    const lines = text.split('\n');
    const tokens = tokenize(grammar, lines);
    for (let i = 0, line = 0, start = 0; i < data.length; i += 5) {
      line += data[i];
      start = data[i] === 0 ? start + data[i + 1] : data[i + 1];
      const type = legend.tokenTypes[data[i + 3]];
      const word = lines[line].slice(start, start + data[i + 2]);
      // The grammar's token that holds the server's token's first character.
      let at = 0;
      const held = tokens[line].find(([t]) => (at += t.length) > start);
      const scope = short(held[1]);
      assert.ok(type in agrees, `${file}:${line + 1}: the server's token type ${type}`);
      // A byte's bit (p1.0) is one token to the server, its byte's name first to the grammar.
      const [a, b] = [held[0].toLowerCase(), word.toLowerCase()];
      assert.ok(agrees[type].includes(scope) && (a.includes(b) || b.startsWith(a.trim())),
        `${path.basename(file)}:${line + 1}: '${word}' is ${type} to the server, '${held[0]}' ${scope} to the grammar`);
      ++compared;
    }
  }
  assert.ok(compared > 500, `${compared} tokens compared`);
});
