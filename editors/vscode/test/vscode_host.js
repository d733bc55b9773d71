// A stand-in for the part of VS Code's extension API that the extension
// and vscode-languageclient use to start: the settings, the documents
// opened, the output channel, the messages shown, the providers and
// commands registered, the diagnostics set, and the debugger's factory
// and configuration provider. It is what `require('vscode')` gives the
// extension's bundle in the tests; a member it lacks throws, naming it,
// so that a test never passes over something the host does not do.
'use strict';

const path = require('node:path');

class Disposable {
  constructor(fn = () => {}) {
    this.fn = fn;
  }
  static from(...items) {
    return new Disposable(() => items.forEach((d) => d?.dispose?.()));
  }
  dispose() {
    this.fn();
    this.fn = () => {};
  }
}

class EventEmitter {
  constructor() {
    this.listeners = new Set();
    this.event = (listener, thisArg, disposables) => {
      const bound = thisArg ? listener.bind(thisArg) : listener;
      this.listeners.add(bound);
      const d = new Disposable(() => this.listeners.delete(bound));
      disposables?.push(d);
      return d;
    };
  }
  // The listeners' results, which VS Code drops: a test may wait for them.
  fire(value) {
    return [...this.listeners].map((l) => l(value));
  }
  dispose() {
    this.listeners.clear();
  }
}

class Uri {
  constructor(scheme, fsPath) {
    this.scheme = scheme;
    this.fsPath = fsPath;
    this.path = fsPath;
  }
  static file(p) {
    return new Uri('file', path.resolve(p));
  }
  static parse(text) {
    const m = /^file:\/\/(.*)$/.exec(text);
    if (!m) throw new Error(`the test host reads only file: URIs, not ${text}`);
    return new Uri('file', decodeURIComponent(m[1]));
  }
  toString() {
    return `file://${this.fsPath.split('/').map(encodeURIComponent).join('/')}`;
  }
  toJSON() {
    return this.toString();
  }
}

class Position {
  constructor(line, character) {
    Object.assign(this, { line, character });
  }
}
class Range {
  constructor(a, b, c, d) {
    [this.start, this.end] = c === undefined ? [a, b] : [new Position(a, b), new Position(c, d)];
  }
}
class Diagnostic {
  constructor(range, message, severity) {
    Object.assign(this, { range, message, severity });
  }
}
class Location {
  constructor(uri, range) {
    Object.assign(this, { uri, range });
  }
}
class DiagnosticRelatedInformation {
  constructor(location, message) {
    Object.assign(this, { location, message });
  }
}
// The API's data classes that the client extends or makes, as plain records
// of their constructor's arguments.
const record = (...names) =>
  class {
    constructor(...args) {
      names.forEach((n, i) => (this[n] = args[i]));
    }
  };
const DATA = {
  CallHierarchyItem: record('kind', 'name', 'detail', 'uri', 'range', 'selectionRange'),
  CodeAction: record('title', 'kind'),
  CodeLens: record('range', 'command'),
  CompletionItem: record('label', 'kind'),
  DocumentLink: record('range', 'target'),
  InlayHint: record('position', 'label', 'kind'),
  SymbolInformation: record('name', 'kind', 'containerName', 'location'),
  TypeHierarchyItem: record('kind', 'name', 'detail', 'uri', 'range', 'selectionRange'),
  MarkdownString: record('value', 'supportThemeIcons'),
  SemanticTokensLegend: record('tokenTypes', 'tokenModifiers'),
};

// A code action's kind: a dotted value that a kind may be appended to.
class CodeActionKind {
  constructor(value) {
    this.value = value;
  }
  append(part) {
    return new CodeActionKind(this.value ? `${this.value}.${part}` : part);
  }
  contains(other) {
    return this.value === other.value || other.value.startsWith(`${this.value}.`);
  }
}
for (const [name, value] of Object.entries({ Empty: '', QuickFix: 'quickfix', Refactor: 'refactor', RefactorExtract: 'refactor.extract',
  RefactorInline: 'refactor.inline', RefactorMove: 'refactor.move', RefactorRewrite: 'refactor.rewrite', Source: 'source',
  SourceOrganizeImports: 'source.organizeImports', SourceFixAll: 'source.fixAll', Notebook: 'notebook' })) {
  CodeActionKind[name] = new CodeActionKind(value);
}

class TabInputText {
  constructor(uri) {
    this.uri = uri;
  }
}

class CancellationTokenSource {
  constructor() {
    const emitter = new EventEmitter();
    this.token = { isCancellationRequested: false, onCancellationRequested: emitter.event };
    this.cancel = () => {
      this.token.isCancellationRequested = true;
      emitter.fire();
    };
    this.dispose = () => emitter.dispose();
  }
}
class CancellationError extends Error {}
class DebugAdapterExecutable {
  constructor(command, args, options) {
    Object.assign(this, { command, args, options });
  }
}

// The host with `settings` (the kasm51 section, "server.path" and so on).
function createHost(settings) {
  const events = {};
  const event = (name) => (events[name] ??= new EventEmitter()).event;
  const registered = [];
  const shown = [];
  const messageShown = new EventEmitter();
  const diagnostics = new Map();
  const diagnosticsSet = new EventEmitter();  // fired with each URI whose list is set
  const output = [];
  const documents = [];
  const tabs = [];  // the editor's one group of tabs
  const debug = {};
  const register = (kind) => (...args) => {
    registered.push({ kind, args });
    return new Disposable();
  };
  const configuration = (section) => ({
    get: (key, fallback) => {
      const full = section ? `${section}.${key}` : key;
      const value = full.startsWith('kasm51.') ? settings[full.slice('kasm51.'.length)] : undefined;
      return value === undefined ? fallback : value;
    },
    has: () => false,
    inspect: () => undefined,
    update: async () => {},
  });
  const languages = new Proxy(
    {
      match: (selector, doc) => ([].concat(selector).some((s) => s.language === doc.languageId) ? 10 : 0),
      createDiagnosticCollection: (name) => ({
        name,
        set: (uri, list) => {
          diagnostics.set(uri.toString(), list);
          diagnosticsSet.fire(uri.toString());
        },
        delete: (uri) => diagnostics.delete(uri.toString()),
        clear: () => diagnostics.clear(),
        forEach: () => {},
        get: (uri) => diagnostics.get(uri.toString()),
        has: (uri) => diagnostics.has(uri.toString()),
        dispose: () => {},
      }),
    },
    { get: (t, key) => (key in t ? t[key] : String(key).startsWith('register') ? register(key) : missing(`languages.${String(key)}`)) },
  );
  const api = {
    version: '1.82.0',
    env: { appName: 'kasm51 test host', language: 'en', openExternal: async () => false },
    Uri,
    Position,
    Range,
    Diagnostic,
    DiagnosticSeverity: { Error: 0, Warning: 1, Information: 2, Hint: 3 },
    DiagnosticTag: { Unnecessary: 1, Deprecated: 2 },
    DiagnosticRelatedInformation,
    Location,
    Disposable,
    EventEmitter,
    CancellationTokenSource,
    CancellationError,
    DebugAdapterExecutable,
    ...DATA,
    CodeActionKind,
    ProgressLocation: { SourceControl: 1, Window: 10, Notification: 15 },
    TabInputText,
    TabInputTextDiff: class {},
    TabInputCustom: class {},
    workspace: {
      getConfiguration: configuration,
      get textDocuments() {
        return documents;
      },
      workspaceFolders: undefined,
      onDidChangeConfiguration: event('configuration'),
      onDidOpenTextDocument: event('open'),
      onDidCloseTextDocument: event('close'),
      onDidChangeTextDocument: event('change'),
      onDidSaveTextDocument: event('save'),
      onWillSaveTextDocument: event('willSave'),
      onDidChangeWorkspaceFolders: event('folders'),
      onDidCreateFiles: event('created'),
      onDidRenameFiles: event('renamed'),
      onDidDeleteFiles: event('deleted'),
      onWillCreateFiles: event('willCreate'),
      onWillRenameFiles: event('willRename'),
      onWillDeleteFiles: event('willDelete'),
      notebookDocuments: [],
      onDidOpenNotebookDocument: event('notebookOpen'),
      onDidChangeNotebookDocument: event('notebookChange'),
      onDidSaveNotebookDocument: event('notebookSave'),
      onDidCloseNotebookDocument: event('notebookClose'),
      createFileSystemWatcher: () => ({ onDidCreate: event('fsCreate'), onDidChange: event('fsChange'), onDidDelete: event('fsDelete'), dispose() {} }),
      applyEdit: async () => false,
    },
    window: {
      activeTextEditor: undefined,
      tabGroups: { all: [{ tabs }], onDidChangeTabs: event('tabs'), onDidChangeTabGroups: event('tabGroups') },
      onDidChangeActiveTextEditor: event('activeEditor'),
      onDidChangeVisibleTextEditors: event('visibleEditors'),
      visibleTextEditors: [],
      createOutputChannel: (name) => ({
        name,
        append: (t) => output.push(t),
        appendLine: (t) => output.push(`${t}\n`),
        replace: () => {},
        clear: () => {},
        show: () => {},
        hide: () => {},
        dispose: () => {},
      }),
      showErrorMessage: async (m) => void (shown.push(['error', m]), messageShown.fire()),
      showWarningMessage: async (m) => void (shown.push(['warning', m]), messageShown.fire()),
      showInformationMessage: async (m) => void (shown.push(['information', m]), messageShown.fire()),
      withProgress: (_options, task) => task({ report() {} }, new CancellationTokenSource().token),
      showTextDocument: async () => undefined,
    },
    commands: { registerCommand: register('command'), executeCommand: async () => undefined },
    debug: {
      registerDebugAdapterDescriptorFactory: (type, factory) => {
        debug.factory = { type, factory };
        return new Disposable();
      },
      registerDebugConfigurationProvider: (type, provider) => {
        debug.provider = { type, provider };
        return new Disposable();
      },
    },
    languages,
  };
  const vscode = guarded(api, 'vscode');
  // What a test does as VS Code would: open a document, read what was shown.
  const control = {
    registered,
    shown,
    diagnostics,
    output,
    debug,
    // The first list of diagnostics set for a document that is not empty.
    diagnosticsOf(doc) {
      const key = doc.uri.toString();
      return new Promise((resolve) => {
        const look = () => {
          if (!diagnostics.get(key)?.length) return false;
          resolve(diagnostics.get(key));
          return true;
        };
        if (look()) return;
        const d = diagnosticsSet.event(() => look() && d.dispose());
      });
    },
    // The next message shown, [kind, text].
    nextMessage() {
      return new Promise((resolve) => {
        const d = messageShown.event(() => {
          d.dispose();
          resolve(shown[shown.length - 1]);
        });
      });
    },
    // A change of the settings named, as VS Code tells it; the promise
    // holds once every listener's work is done.
    fireConfiguration(keys) {
      const change = { affectsConfiguration: (k) => keys.some((key) => key === k || key.startsWith(`${k}.`)) };
      return Promise.all(events.configuration?.fire(change) ?? []);
    },
    open(file, text, languageId = 'kasm51') {
      const lines = text.split('\n');
      const doc = {
        uri: Uri.file(file),
        fileName: file,
        languageId,
        version: 1,
        isClosed: false,
        isDirty: false,
        isUntitled: false,
        lineCount: lines.length,
        eol: 1,
        getText: () => text,
      };
      // Opened in a tab of its own, as VS Code opens a file: the client
      // asks for the diagnostics of the documents that are shown.
      documents.push(doc);
      events.open?.fire(doc);
      const tab = { input: new TabInputText(doc.uri), label: path.basename(file) };
      tabs.push(tab);
      events.tabs?.fire({ opened: [tab], closed: [], changed: [] });
      return doc;
    },
    setActiveEditor(doc) {
      api.window.activeTextEditor = doc ? { document: doc } : undefined;
    },
  };
  return { vscode, control };
}

function missing(name) {
  throw new Error(`the test host has no ${name}`);
}

// A namespace of the API (vscode, vscode.workspace, ...) whose members the
// host lacks throw, naming them; the data it hands out is plain.
const NAMESPACES = new Set(['workspace', 'window', 'commands', 'debug', 'env']);
function guarded(object, name) {
  return new Proxy(object, {
    get(t, key) {
      if (typeof key === 'symbol' || key === 'then' || key === '__esModule' || key === 'default') return t[key];
      if (!(key in t)) missing(`${name}.${key}`);
      return NAMESPACES.has(key) && name === 'vscode' ? guarded(t[key], `${name}.${key}`) : t[key];
    },
  });
}

module.exports = { createHost };
