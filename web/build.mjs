// Bundles the page into a folder that any static file server can serve:
// index.html, main.js and main.css (the page), worker.js (the assembler's
// worker), and the WebAssembly module kasm51.js and kasm51.wasm.
//
//   node build.mjs OUT_DIR MODULE_DIR EXAMPLES_DIR
//
// MODULE_DIR holds the emscripten build's kasm51.js and kasm51.wasm, which
// also answer the language bundled as 'kasm51:language'; every
// EXAMPLES_DIR/*.asm becomes an entry of the page's example menu, and
// every EXAMPLES_DIR/exercises/*.toml an exercise there, with the sources
// beside it (its starter code) but the solutions.
import * as esbuild from 'esbuild';
import { copyFileSync, mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const [out, moduleDir, examplesDir] = process.argv.slice(2);
if (!out || !moduleDir || !examplesDir) {
  console.error('usage: node build.mjs OUT_DIR MODULE_DIR EXAMPLES_DIR');
  process.exit(2);
}
const here = dirname(fileURLToPath(import.meta.url));

// The bundled examples, as the module 'kasm51:examples'.
const examples = {
  name: 'examples',
  setup(build) {
    build.onResolve({ filter: /^kasm51:examples$/ }, () => ({ path: 'examples', namespace: 'kasm51' }));
    build.onLoad({ filter: /.*/, namespace: 'kasm51' }, () => {
      const list = readdirSync(examplesDir)
        .filter((f) => f.endsWith('.asm'))
        .sort()
        .map((f) => ({ name: f.slice(0, -4), text: readFileSync(join(examplesDir, f), 'utf8') }));
      return { contents: `export const EXAMPLES = ${JSON.stringify(list)};`, loader: 'js', watchFiles: list.map((e) => join(examplesDir, `${e.name}.asm`)) };
    });
  },
};

// The bundled exercises, as the module 'kasm51:exercises': each file's
// name and text, and the sources beside it (the library reads the starter
// among them); the reference solutions stay out of the page.
const exercises = {
  name: 'exercises',
  setup(build) {
    build.onResolve({ filter: /^kasm51:exercises$/ }, () => ({ path: 'exercises', namespace: 'kasm51-exercises' }));
    build.onLoad({ filter: /.*/, namespace: 'kasm51-exercises' }, () => {
      const dir = join(examplesDir, 'exercises');
      const names = readdirSync(dir).sort();
      const sources = names.filter((f) => /\.(asm|a51)$/i.test(f) && !/_solution\.[^.]*$/i.test(f));
      const list = names.filter((f) => f.endsWith('.toml')).map((f) => ({
        name: f,
        text: readFileSync(join(dir, f), 'utf8'),
        files: Object.fromEntries(sources.map((s) => [s, readFileSync(join(dir, s), 'utf8')])),
      }));
      return { contents: `export const EXERCISES = ${JSON.stringify(list)};`, loader: 'js', watchFiles: names.map((f) => join(dir, f)) };
    });
  },
};

// The language as the library answers it (the module's kasm51_language,
// src/lang/language.h), asked of the module just built, once, and bundled
// as the module 'kasm51:language': the page's highlighter and keys need
// it before the worker has loaded the module, and the answer cannot
// differ from the module's own.
async function askLanguage() {
  const createKasm51 = createRequire(import.meta.url)(join(moduleDir, 'kasm51.js'));
  const M = await createKasm51({ wasmBinary: readFileSync(join(moduleDir, 'kasm51.wasm')) });
  const at = M._kasm51_language();
  let end = at;
  while (M.HEAPU8[end]) ++end;
  return new TextDecoder('utf-8').decode(M.HEAPU8.subarray(at, end));
}
const languageText = await askLanguage();
const language = {
  name: 'language',
  setup(build) {
    build.onResolve({ filter: /^kasm51:language$/ }, () => ({ path: 'language', namespace: 'kasm51-language' }));
    build.onLoad({ filter: /.*/, namespace: 'kasm51-language' }, () => ({
      contents: `export const LANGUAGE_TEXT = ${JSON.stringify(languageText)};`,
      loader: 'js',
    }));
  },
};

mkdirSync(out, { recursive: true });
const common = { bundle: true, minify: true, sourcemap: true, target: ['chrome100', 'firefox100', 'safari16'], logLevel: 'warning' };
await esbuild.build({ ...common, entryPoints: [join(here, 'src/main.js')], outfile: join(out, 'main.js'), format: 'iife', plugins: [examples, exercises, language] });
await esbuild.build({ ...common, entryPoints: [join(here, 'src/worker.js')], outfile: join(out, 'worker.js'), format: 'iife', plugins: [language] });
copyFileSync(join(here, 'index.html'), join(out, 'index.html'));
for (const f of ['kasm51.js', 'kasm51.wasm']) copyFileSync(join(moduleDir, f), join(out, f));
console.log(`the page is in ${out}`);
