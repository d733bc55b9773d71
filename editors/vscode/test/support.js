// What the extension's tests share: the programs and the build they test
// (from the environment, as test/run.sh sets it), the manifest's defaults,
// the library's language, and the grammar loaded into vscode-textmate.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const cp = require('node:child_process');
const vsctm = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

const root = path.resolve(__dirname, '../../..');
const built = path.resolve(process.env.KASM51_VSCODE_OUT);  // node build.mjs's OUT_DIR
const lsp = process.env.KASM51_LSP;
const dap = process.env.KASM51_DAP;
const stage = path.join(built, 'extension');

// The manifest as packaged, and the settings VS Code gives a new install:
// each property's default, in the shape launch.js reads.
const manifest = JSON.parse(fs.readFileSync(path.join(stage, 'package.json'), 'utf8'));
function defaultSettings() {
  const out = {};
  for (const [key, p] of Object.entries(manifest.contributes.configuration.properties)) {
    const parts = key.split('.').slice(1);
    let at = out;
    for (const part of parts.slice(0, -1)) at = at[part] ??= {};
    at[parts[parts.length - 1]] = p.default;
  }
  return out;
}

// The library's language, asked of the server as the build asked it.
const language = JSON.parse(cp.execFileSync(lsp, ['--language'], { encoding: 'utf8' }));

let registry = null;
async function loadGrammar() {
  if (!registry) {
    const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm')).buffer;
    await oniguruma.loadWASM(wasm);
    registry = new vsctm.Registry({
      onigLib: Promise.resolve({
        createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
        createOnigString: (s) => new oniguruma.OnigString(s),
      }),
      loadGrammar: async (scopeName) => {
        if (scopeName !== 'source.kasm51') return null;
        const file = path.join(stage, 'syntaxes/kasm51.tmLanguage.json');
        return vsctm.parseRawGrammar(fs.readFileSync(file, 'utf8'), file);
      },
    });
  }
  return registry.loadGrammar('source.kasm51');
}

// Each line's tokens as [text, the innermost kasm51 scope or ''], in order;
// the texts put together are the line.
function tokenize(grammar, lines) {
  let stack = vsctm.INITIAL;
  return lines.map((line) => {
    const r = grammar.tokenizeLine(line, stack);
    stack = r.ruleStack;
    return r.tokens.map((t) => {
      const own = t.scopes.filter((s) => s !== 'source.kasm51');
      return [line.slice(t.startIndex, t.endIndex), own.length ? own[own.length - 1] : ''];
    });
  });
}

// The scope of each kind without the language's suffix, as the tables write it.
const short = (scope) => scope.replace(/\.kasm51$/, '');

const examples = () =>
  fs
    .readdirSync(path.join(root, 'examples'))
    .filter((f) => /\.(asm|a51)$/.test(f))
    .sort()
    .map((f) => path.join(root, 'examples', f));

module.exports = { root, built, stage, lsp, dap, manifest, defaultSettings, language, loadGrammar, tokenize, short, examples };
