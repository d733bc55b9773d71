// The kasm51 extension: starts the language server kasm51-lsp for kasm51
// sources (through vscode-languageclient) and runs programs on the debug
// adapter kasm51-dap. The highlighting is the grammar the build made from
// the library's language; the rest is the two programs'.
'use strict';

const vscode = require('vscode');
const { LanguageClient, State } = require('vscode-languageclient/node');
const { findProgram, serverExecutable, serverSettings, adapterExecutable, resolveLaunch } = require('./launch.js');

let client = null;
let output = null;
// The server's starts and stops, one after the other: a second change of
// the path waits for the first one's restart.
let serverWork = Promise.resolve();
const queued = (work) => (serverWork = serverWork.then(work, work));

// The kasm51 section of the settings, in the shape launch.js reads.
function settings() {
  const c = vscode.workspace.getConfiguration('kasm51');
  return {
    server: { path: c.get('server.path') },
    debugger: { path: c.get('debugger.path') },
    encoding: c.get('encoding'),
    inlayHints: c.get('inlayHints'),
    folder: vscode.workspace.workspaceFolders?.[0]?.uri.fsPath,
  };
}

// The server the settings name, in place of any running.
async function startServer() {
  await stopServer();
  const executable = serverExecutable(settings());
  if (!executable) return;
  if (!findProgram(executable.command)) {
    vscode.window.showErrorMessage(
      `kasm51: the language server '${executable.command}' was not found` +
        (executable.command.includes('/') ? '' : ' on the PATH') +
        '. The setting kasm51.server.path names it (an empty one starts no server).',
    );
    return;
  }
  client = new LanguageClient(
    'kasm51',
    'kasm51',
    { command: executable.command, args: executable.args },
    {
      documentSelector: [{ language: 'kasm51' }],
      initializationOptions: serverSettings(settings()),
      synchronize: { configurationSection: 'kasm51' },
      outputChannel: output,
    },
  );
  try {
    await client.start();
  } catch {
    // The client has shown why, with its output channel.
    const failed = client;
    client = null;
    if (failed.state !== State.Stopped) await failed.stop().catch(() => {});
  }
}

async function stopServer() {
  const running = client;
  client = null;
  if (running) await running.stop().catch(() => {});
}

// The debug adapter, started for each debug session as the settings name it.
const adapterFactory = {
  createDebugAdapterDescriptor() {
    const { command, args } = adapterExecutable(settings());
    if (!findProgram(command)) {
      // VS Code shows the reason and starts no session.
      throw new Error(
        `the debug adapter '${command}' was not found${command.includes('/') ? '' : ' on the PATH'}. ` +
          'The setting kasm51.debugger.path names it.',
      );
    }
    return new vscode.DebugAdapterExecutable(command, args);
  },
};

// The configuration F5 makes without a launch.json: the first of the
// manifest's initial configurations, which "create a launch.json file"
// writes as well.
let initialConfiguration = {};

const configurationProvider = {
  resolveDebugConfiguration(_folder, config) {
    const editor = vscode.window.activeTextEditor;
    const resolved = resolveLaunch(config, initialConfiguration, editor ? { languageId: editor.document.languageId } : null);
    if (resolved.error) {
      vscode.window.showErrorMessage(`kasm51: ${resolved.error}`);
      return undefined;  // the launch is not started
    }
    return resolved.config;
  },
};

async function activate(context) {
  initialConfiguration = context.extension.packageJSON.contributes.debuggers[0].initialConfigurations[0];
  output = vscode.window.createOutputChannel('kasm51');
  context.subscriptions.push(
    output,
    vscode.debug.registerDebugAdapterDescriptorFactory('kasm51', adapterFactory),
    vscode.debug.registerDebugConfigurationProvider('kasm51', configurationProvider),
    vscode.workspace.onDidChangeConfiguration(async (event) => {
      // The other settings reach the running server through the client.
      if (event.affectsConfiguration('kasm51.server.path')) {
        // Stopped at once, before the client's own handler of the same
        // change sends it to the server it is about to lose: a message
        // sent to a server being stopped fails, and the client says so.
        const stopped = stopServer();
        await queued(async () => {
          await stopped;
          await startServer();
        });
      }
    }),
    { dispose: () => queued(stopServer) },
  );
  await queued(startServer);
}

function deactivate() {
  return queued(stopServer);
}

module.exports = { activate, deactivate };
