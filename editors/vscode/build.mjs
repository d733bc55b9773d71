// Builds the VS Code extension into OUT_DIR: the grammar and the language
// configuration made from the language as kasm51-lsp answers it
// (`kasm51-lsp --language`), the extension's code bundled with its
// language client (esbuild), the manifest with kasm51's version, and the
// package OUT_DIR/kasm51-VERSION.vsix made by @vscode/vsce.
//
//   node build.mjs OUT_DIR KASM51_LSP
//
// OUT_DIR/extension/ holds the files the package is made of.
import * as esbuild from 'esbuild';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const { grammar, languageConfiguration } = require('./src/grammar.js');

const [outArg, lsp] = process.argv.slice(2);
if (!outArg || !lsp) {
  console.error('usage: node build.mjs OUT_DIR KASM51_LSP');
  process.exit(2);
}
const here = dirname(fileURLToPath(import.meta.url));
const out = resolve(outArg);
const stage = join(out, 'extension');

// What the language server answers; a failure ends the build with its reason.
const ask = (arg) => execFileSync(lsp, [arg], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'] });
const language = JSON.parse(ask('--language'));
// "kasm51-lsp 2.11" gives 2.11.0: a package's version has three numbers.
const found = /^kasm51-lsp (\d+)\.(\d+)(?:\.(\d+))?\s*$/.exec(ask('--version'));
if (!found) throw new Error(`${lsp} --version: not a kasm51-lsp version`);
const version = `${found[1]}.${found[2]}.${found[3] ?? 0}`;

rmSync(stage, { recursive: true, force: true });
mkdirSync(join(stage, 'syntaxes'), { recursive: true });
const writeJson = (path, value) => writeFileSync(join(stage, path), JSON.stringify(value, null, 2) + '\n');

// The manifest as the package needs it: the bundle holds the dependencies.
const manifest = JSON.parse(readFileSync(join(here, 'package.json'), 'utf8'));
manifest.version = version;
for (const key of ['scripts', 'dependencies', 'devDependencies', 'private']) delete manifest[key];
writeJson('package.json', manifest);
writeJson('syntaxes/kasm51.tmLanguage.json', grammar(language));
writeJson('language-configuration.json', languageConfiguration(language));
copyFileSync(join(here, 'README.md'), join(stage, 'README.md'));
copyFileSync(join(here, '../../LICENSE'), join(stage, 'LICENSE'));

await esbuild.build({
  entryPoints: [join(here, 'src/extension.js')],
  outfile: join(stage, 'dist/extension.js'),
  bundle: true,
  platform: 'node',
  format: 'cjs',
  target: 'node18',
  external: ['vscode'],
  minify: true,
  sourcemap: false,
  logLevel: 'warning',
});

const vsix = join(out, `kasm51-${version}.vsix`);
execFileSync(
  process.execPath,
  [require.resolve('@vscode/vsce/vsce'), 'package', '--no-dependencies', '--allow-missing-repository', '--out', vsix],
  { cwd: stage, stdio: ['ignore', 'inherit', 'inherit'] },
);
console.log(`the extension is ${vsix}`);
