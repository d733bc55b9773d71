// The machine's state as the worker hands it over: the flat bytes of
// kasm51::web::state_bytes (src/frontends/web/web_sim.h, whose offsets
// these are), read into plain values.

export const STATE = {
  pc: 0, stop: 2, chip: 3, serialOut: 4, cycles: 8, instructions: 16, serialIn: 24, lastPc: 28,
  pins: 32, drive: 36, iram: 40, sfr: 40 + 256, size: 40 + 256 + 128,
};

// sim::Stop, by number.
export const STOPS = ['none', 'steps', 'cycles', 'breakpoint', 'undefined opcode', 'idle', 'power down', 'halt'];

export const SFR = { P0: 0x80, SP: 0x81, DPL: 0x82, DPH: 0x83, PSW: 0xd0, ACC: 0xe0, B: 0xf0 };

// The readable view of one state (bytes: a Uint8Array of STATE.size).
export function decodeState(bytes) {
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
