// The machine's state as the worker hands it over: the flat bytes of
// kasm51::web::state_bytes (src/frontends/web/web_sim.h), at the offsets
// the module names (kasm51_sim_layout), read into plain values.

// "NAME OFFSET" lines: {pc: 0, stop: 2, ...}.
export function parseLayout(text) {
  const layout = {};
  for (const row of text.split('\n')) {
    const [name, offset] = row.split(' ');
    if (name) layout[name] = Number(offset);
  }
  return layout;
}

// sim::Stop, by number.
export const STOPS = ['none', 'steps', 'cycles', 'breakpoint', 'undefined opcode', 'idle', 'power down', 'halt'];

export const SFR = { P0: 0x80, SP: 0x81, DPL: 0x82, DPH: 0x83, PSW: 0xd0, ACC: 0xe0, B: 0xf0 };

// The readable view of one state (bytes: a Uint8Array of STATE.size).
export function decodeState(bytes, STATE) {
  const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const iram = bytes.slice(STATE.iram, STATE.iram + 256);
  const sfrBytes = bytes.slice(STATE.sfr, STATE.sfr + 128);
  const sfr = (address) => sfrBytes[address - 0x80];
  const psw = sfr(SFR.PSW);
  const bank = (psw >> 3) & 3;
  return {
    pc: v.getUint16(STATE.pc, true),
    stop: v.getUint8(STATE.stop),
    chip: v.getUint8(STATE.chip) ? '8052' : '8051',
    serialOut: v.getUint32(STATE.serialOut, true),
    serialIn: v.getUint32(STATE.serialIn, true),
    cycles: Number(v.getBigUint64(STATE.cycles, true)),
    instructions: Number(v.getBigUint64(STATE.instructions, true)),
    lastPc: v.getUint16(STATE.lastPc, true),
    pins: bytes.slice(STATE.pins, STATE.pins + 4),
    drive: bytes.slice(STATE.drive, STATE.drive + 4),
    iram,
    sfrBytes,
    a: sfr(SFR.ACC),
    b: sfr(SFR.B),
    psw,
    sp: sfr(SFR.SP),
    dptr: (sfr(SFR.DPH) << 8) | sfr(SFR.DPL),
    bank,
    r: iram.slice(bank * 8, bank * 8 + 8),
  };
}

// "0123h" as kasm51-sim writes addresses, and bytes as "3Ch".
export const hex4 = (v) => `${v.toString(16).toUpperCase().padStart(4, '0')}h`;
export const hex2 = (v) => `${v.toString(16).toUpperCase().padStart(2, '0')}h`;
