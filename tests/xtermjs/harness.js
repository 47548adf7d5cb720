// A program on a pseudo-terminal, its output fed straight to a headless
// xterm.js terminal, and keys sent as xterm.js sends them. Driven over
// standard input and output, one JSON command a line, one JSON reply a line:
//
//   {"op":"start","argv":[...],"columns":80,"rows":25,"env":{...},"cwd":"..."}
//   {"op":"keys","keys":["F9","Alt+F9","Alt+x","Enter"]}   keys by their DOM names
//   {"op":"text","text":"..."}                              typed text
//   {"op":"resize","columns":80,"rows":25}
//   {"op":"screen","after":N,"timeout":ms}   the screen once output past generation N
//                                           is shown (at once without "after")
//   {"op":"exit","timeout":ms}               waits for the program to end
//
// Every reply has "ok"; a failed command's has "error". A screen's reply
// holds the size, the cursor (1-based) and whether it is shown, autowrap,
// the names of xterm.js's modes that differ from what they were before the
// program started, whether the program has ended, and every cell as [glyph, foreground,
// background, flags]: a colour is "d" (the terminal's default), "p<n>" (a
// palette colour) or "#rrggbb"; the flags hold "i" for inverse, "b" for blink.
//
// Usage: node harness.js <folder holding node_modules>
'use strict';

const path = require('path');
const readline = require('readline');
const { createRequire } = require('module');

const modules = createRequire(path.join(path.resolve(process.argv[2] || __dirname), 'node_modules', 'x.js'));
const { Terminal } = modules('@xterm/headless');
const pty = modules('node-pty');

// ---- keys as xterm.js sends them ---------------------------------------------
// After its keyboard evaluation: the modifier number is 1 + Shift 1 + Alt 2 +
// Ctrl 4; function keys F1-F4 are SS3 letters, F5-F12 CSI numbers with "~".

const FunctionKeys = {
  F1: 'P', F2: 'Q', F3: 'R', F4: 'S',
  F5: 15, F6: 17, F7: 18, F8: 19, F9: 20, F10: 21, F11: 23, F12: 24,
};
const CursorKeys = { ArrowUp: 'A', ArrowDown: 'B', ArrowRight: 'C', ArrowLeft: 'D', Home: 'H', End: 'F' };
const TildeKeys = { Insert: 2, Delete: 3, PageUp: 5, PageDown: 6 };

function keyBytes(name, applicationCursorKeys) {
  const parts = name.split('+');
  const key = parts.pop();
  const shift = parts.includes('Shift');
  const alt = parts.includes('Alt');
  const ctrl = parts.includes('Ctrl');
  if (parts.some((p) => !['Shift', 'Alt', 'Ctrl'].includes(p))) return undefined;
  const modifiers = (shift ? 1 : 0) | (alt ? 2 : 0) | (ctrl ? 4 : 0);
  const esc = '\x1b';
  if (key in FunctionKeys) {
    const code = FunctionKeys[key];
    if (typeof code === 'string') return modifiers ? `${esc}[1;${modifiers + 1}${code}` : `${esc}O${code}`;
    return modifiers ? `${esc}[${code};${modifiers + 1}~` : `${esc}[${code}~`;
  }
  if (key in CursorKeys) {
    if (modifiers) return `${esc}[1;${modifiers + 1}${CursorKeys[key]}`;
    return `${esc}${applicationCursorKeys ? 'O' : '['}${CursorKeys[key]}`;
  }
  if (key in TildeKeys) {
    if (key === 'Insert') return shift || ctrl ? undefined : `${esc}[2~`;
    if (modifiers && key === 'Delete') return `${esc}[3;${modifiers + 1}~`;
    if (modifiers && !ctrl) return undefined;  // Shift pages the scrollback
    return `${esc}[${TildeKeys[key]}${modifiers ? `;${modifiers + 1}` : ''}~`;
  }
  switch (key) {
    case 'Enter': return alt ? `${esc}\r` : '\r';
    case 'Escape': return alt ? `${esc}${esc}` : esc;
    case 'Tab': return shift ? `${esc}[Z` : '\t';
    case 'Backspace': return (alt ? esc : '') + (ctrl ? '\b' : '\x7f');
    default: break;
  }
  if (!modifiers && [...key].length === 1) return key;  // a key that types one character
  if (!/^[a-z0-9]$/.test(key)) return undefined;
  const letter = /[a-z]/.test(key);
  if (ctrl && !shift && !alt) return letter ? String.fromCharCode(key.charCodeAt(0) - 96) : undefined;
  const typed = shift && letter ? key.toUpperCase() : key;
  if (alt) return esc + (ctrl && letter ? String.fromCharCode(key.charCodeAt(0) - 96) : typed);
  return typed;
}

// ---- the terminal and the program --------------------------------------------

let terminal = null;
let program = null;
let generation = 0;     // chunks of the program's output shown so far
let pendingWrites = 0;  // chunks handed to the terminal, not yet parsed
let exitStatus = null;  // the program's exit status once it has ended, and its output shown
let programEnded = false;
let programStatus = null;
let waiters = [];       // checked whenever something changes
let modesAtStart = null;  // xterm.js's modes before the program wrote anything

function changed() {
  const waiting = waiters;
  waiters = [];
  for (const check of waiting) check();
}

// Calls `reply` once `ready()` holds or `timeout` ms have passed.
function when(ready, timeout, reply) {
  let done = false;
  const timer = setTimeout(() => finish(), timeout);
  function finish() {
    if (done) return;
    done = true;
    clearTimeout(timer);
    reply();
  }
  function check() {
    if (ready()) finish();
    else if (!done) waiters.push(check);
  }
  check();
}

function settle() {
  if (programEnded && pendingWrites === 0 && exitStatus === null) exitStatus = programStatus;
  changed();
}

function start(command) {
  if (terminal) throw new Error('a program has already been started');
  terminal = new Terminal({ cols: command.columns, rows: command.rows, allowProposedApi: true, scrollback: 0 });
  modesAtStart = terminal.modes;
  const env = { ...process.env };
  for (const name of Object.keys(env)) {
    if (/^(LC_|LANG$|COLORTERM$|TERM_PROGRAM|TMUX|STY$|WINDOWID$)/.test(name)) delete env[name];
  }
  Object.assign(env, { TERM: 'xterm-256color', LC_ALL: 'C.UTF-8' }, command.env || {});
  program = pty.spawn(command.argv[0], command.argv.slice(1), {
    name: 'xterm-256color', cols: command.columns, rows: command.rows, cwd: command.cwd || process.cwd(), env,
    encoding: null,  // the bytes as they are: the terminal decodes them itself
  });
  program.onData((bytes) => {
    ++pendingWrites;
    terminal.write(bytes, () => {
      --pendingWrites;
      ++generation;
      settle();
    });
  });
  program.onExit(({ exitCode, signal }) => {
    programStatus = signal ? 128 + signal : exitCode;
    programEnded = true;
    settle();
  });
  // The terminal's answers to the program's queries, and the keys, go back
  // to the program as xterm.js sends them to its pseudo-terminal.
  terminal.onData((data) => { if (!programEnded) program.write(data); });
  terminal.onBinary((data) => { if (!programEnded) program.write(Buffer.from(data, 'binary')); });
}

function colour(isDefault, isRgb, value) {
  if (isDefault) return 'd';
  if (isRgb) return '#' + value.toString(16).padStart(6, '0');
  return 'p' + value;
}

function screen() {
  const buffer = terminal.buffer.active;
  const cells = [];
  const cell = buffer.getNullCell();
  for (let row = 0; row < terminal.rows; ++row) {
    const line = buffer.getLine(buffer.baseY + row);
    for (let column = 0; column < terminal.cols; ++column) {
      line.getCell(column, cell);
      cells.push([
        cell.getChars(),
        colour(cell.isFgDefault(), cell.isFgRGB(), cell.getFgColor()),
        colour(cell.isBgDefault(), cell.isBgRGB(), cell.getBgColor()),
        (cell.isInverse() ? 'i' : '') + (cell.isBlink() ? 'b' : ''),
      ]);
    }
  }
  const hidden = terminal._core.coreService.isCursorHidden;
  if (typeof hidden !== 'boolean') throw new Error('this xterm.js does not tell whether its cursor is hidden');
  return {
    ok: true, generation, columns: terminal.cols, rows: terminal.rows,
    cursor: [buffer.cursorX + 1, buffer.cursorY + 1], cursorShown: !hidden,
    autowrap: terminal.modes.wraparoundMode,
    modesChanged: Object.keys(modesAtStart).filter((mode) => terminal.modes[mode] !== modesAtStart[mode]),
    exited: exitStatus !== null, cells,
  };
}

function needProgram() {
  if (!terminal) throw new Error('no program has been started');
}

function run(command, send) {
  switch (command.op) {
    case 'start':
      start(command);
      return send({ ok: true });
    case 'keys': {
      needProgram();
      const bytes = command.keys.map((k) => keyBytes(k, terminal.modes.applicationCursorKeysMode));
      const unknown = command.keys.filter((k, i) => bytes[i] === undefined);
      if (unknown.length) throw new Error(`xterm.js sends nothing for ${unknown.join(', ')}`);
      for (const b of bytes) terminal.input(b, true);
      return send({ ok: true });
    }
    case 'text':
      needProgram();
      terminal.input(command.text, true);
      return send({ ok: true });
    case 'resize':
      needProgram();
      // As a terminal window resizes: the emulator first, then the pty,
      // whose size change signals the program.
      terminal.resize(command.columns, command.rows);
      if (!programEnded) program.resize(command.columns, command.rows);
      return send({ ok: true });
    case 'screen': {
      needProgram();
      const after = command.after === undefined ? -1 : command.after;
      return when(() => generation > after || exitStatus !== null, command.timeout || 0, () => {
        try {
          send(screen());
        } catch (error) {
          send({ ok: false, error: error.message });
        }
      });
    }
    case 'exit':
      needProgram();
      return when(() => exitStatus !== null, command.timeout || 0,
        () => send({ ok: true, exited: exitStatus !== null, status: exitStatus }));
    default:
      throw new Error(`no such command: ${command.op}`);
  }
}

// Commands are taken one at a time, each after the reply to the one before.
const queue = [];
let busy = false;

function next() {
  if (busy || queue.length === 0) return;
  busy = true;
  const line = queue.shift();
  const reply = (answer) => {
    process.stdout.write(JSON.stringify(answer) + '\n');
    busy = false;
    next();
  };
  try {
    run(JSON.parse(line), reply);
  } catch (error) {
    reply({ ok: false, error: error.message });
  }
}

const input = readline.createInterface({ input: process.stdin });
input.on('line', (line) => {
  queue.push(line);
  next();
});
// The test is done with the terminal: the program loses it, as when a
// terminal window is closed.
input.on('close', () => {
  if (program && !programEnded) {
    try { program.kill('SIGHUP'); } catch (error) { /* already gone */ }
    setTimeout(() => { try { program.kill('SIGKILL'); } catch (error) { /* gone */ } process.exit(0); }, 2000).unref();
    program.onExit(() => process.exit(0));
  } else {
    process.exit(0);
  }
});
