// How the extension starts kasm51's programs, apart from VS Code's API so
// that the tests run it as it is: the language server's executable and
// its options, the debug adapter's executable, and a launch configuration
// completed for the file being edited. `settings` is the kasm51 section
// of the configuration as read by extension.js, with `folder`, the path of
// the first workspace folder (or undefined).
'use strict';

const fs = require('node:fs');
const path = require('node:path');

// The file a command names, as a process would be started from it: a name
// with a '/' as it stands (relative to the working directory), any other
// looked up on the PATH; null when there is no executable file there.
function findProgram(command, env = process.env) {
  const runnable = (file) => {
    try {
      return fs.statSync(file).isFile() && (fs.accessSync(file, fs.constants.X_OK), true);
    } catch {
      return false;
    }
  };
  if (command.includes('/')) return runnable(command) ? path.resolve(command) : null;
  for (const dir of (env.PATH ?? '').split(path.delimiter)) {
    const file = path.join(dir || '.', command);
    if (runnable(file)) return file;
  }
  return null;
}

// A program's setting as the command to start: a relative path (one with
// a '/') taken from the workspace folder, where the settings live.
function command(setting, folder) {
  const text = (setting ?? '').trim();
  return text.includes('/') && !path.isAbsolute(text) && folder ? path.join(folder, text) : text;
}

// The language server `kasm51-lsp` on standard input and output, or null
// when the setting is empty (highlighting only).
function serverExecutable(settings) {
  const server = command(settings.server?.path, settings.folder);
  if (!server) return null;
  return { command: server, args: ['--stdio'] };
}

// What the server reads at its start (and again in each change of the
// settings): the source encoding and whether to show the inlay hints.
function serverSettings(settings) {
  return { encoding: settings.encoding, inlayHints: settings.inlayHints };
}

// The debug adapter `kasm51-dap` on standard input and output.
function adapterExecutable(settings) {
  const adapter = command(settings.debugger?.path, settings.folder);
  if (!adapter) throw new Error('kasm51.debugger.path is empty: it names the debug adapter kasm51-dap');
  return { command: adapter, args: [] };
}

// A launch configuration made whole, or a reason why it cannot be. F5
// without a launch.json gives an empty one: it becomes `initial` (the
// first of the contribution's initial configurations) for the file being
// edited, when that is a kasm51 source (VS Code then puts the file's path
// for ${file}). A configuration without a program is refused with the
// reason, before the adapter starts.
function resolveLaunch(config, initial, editing) {
  // editing: the active editor's document, { languageId }, or null.
  let out = { ...config };
  if (!out.type && !out.request && !out.name) {
    if (!editing || editing.languageId !== 'kasm51') {
      return { error: 'Open a kasm51 source (.asm, .a51) to run it, or add a kasm51 configuration to launch.json.' };
    }
    out = { ...initial };
  }
  if (typeof out.program !== 'string' || out.program === '') {
    return { error: 'The kasm51 launch needs "program": the path of a source, an object file or Intel HEX.' };
  }
  return { config: out };
}

module.exports = { findProgram, serverExecutable, serverSettings, adapterExecutable, resolveLaunch };
