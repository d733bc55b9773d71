// The page's side of the machine's past: the serial bytes the terminal
// shows, kept so that those sent after a state stepped back to can be
// taken out again, and what the Step back and Run back buttons offer. The
// past itself is the library's (the session's history, in the worker).

// The bytes held at most: past this the oldest half goes (the terminal
// shows no more than its last 16,000 characters anyway).
const HELD = 1 << 18;

// The bytes the program sent since the reset, as far as they are held:
// `count` counts them all, the ones let go included.
export class SentBytes {
  constructor(held = HELD) {
    this.held = held;
    this.clear();
  }

  clear() {
    this.buffer = new Uint8Array(0);
    this.length = 0;
    this.count = 0;
  }

  push(bytes) {
    this.count += bytes.length;
    let from = 0;
    if (bytes.length > this.held) from = bytes.length - this.held;
    const n = bytes.length - from;
    if (this.length + n > this.held) {
      // The oldest go: what is kept is at most half the bound, then the new.
      const keep = Math.min(this.length, Math.max(0, (this.held >> 1) - n));
      this.buffer.copyWithin(0, this.length - keep, this.length);
      this.length = keep;
    }
    if (this.length + n > this.buffer.length) {
      const bigger = new Uint8Array(Math.min(this.held, Math.max(1024, (this.length + n) * 2)));
      bigger.set(this.buffer.subarray(0, this.length));
      this.buffer = bigger;
    }
    this.buffer.set(bytes.subarray ? bytes.subarray(from) : Uint8Array.from(bytes).subarray(from), this.length);
    this.length += n;
  }

  // Back to the first `count` bytes sent; those let go stay gone.
  cut(count) {
    if (count >= this.count) return;
    const drop = this.count - count;
    this.length = Math.max(0, this.length - drop);
    this.count = count;
  }

  bytes() {
    return this.buffer.subarray(0, this.length);
  }
}

// The Step back and Run back buttons for the history the worker reports
// ({left, kept}) and whether a run goes on: {disabled, title} of each.
export function backButtons(history, running) {
  const left = history ? history.left : 0;
  const plural = (n) => `${n.toLocaleString('en')} instruction${n === 1 ? '' : 's'}`;
  let why = '';
  if (running) why = 'the machine is running';
  else if (!history) why = 'nothing to take back: the program has not run yet';
  else if (history.board) why = 'nothing to take back: the board\'s parts keep no history (choose no board to step back)';
  else if (!history.kept) why = 'nothing to take back: the machine keeps no history yet';
  else if (left === 0) why = 'nothing to take back: this is the oldest state kept';
  const can = why === '';
  return {
    back: {
      disabled: !can,
      title: can ? `take back the last instruction run (Shift+F11); ${plural(left)} can be taken back` : `Step back: ${why}`,
    },
    runBack: {
      disabled: !can,
      title: can ? `run backwards to the last breakpoint passed, or to the oldest state kept (Shift+F10); ${plural(left)} can be taken back` : `Run back: ${why}`,
    },
  };
}
