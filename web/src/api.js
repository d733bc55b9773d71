// The script interface, window.kasm51: a whole run of a source, the bytes
// that `kasm51 s.asm s.lst s.obj` writes (error file s.err) with the
// printer question answered "n".
import { sourceBytes, outputsOf } from './assembler.js';
import { simulationOptions, simulationResult } from './sim/script.js';

export function installApi(assembler) {
  window.kasm51 = {
    // `source`: a string (its UTF-8 bytes) or a Uint8Array (its bytes). A
    // promise of {console, listing, object, errors, status}; with
    // {details: true}, of all the page shows of the run; with
    // {chip: '8052'}, assembled for the 8052 (its timer 2 names known).
    assemble(source, options = {}) {
      let bytes;
      try {
        bytes = sourceBytes(source);
      } catch (e) {
        return Promise.reject(e);
      }
      return assembler.run(bytes, options.chip === '8052' ? '8052' : '8051').then((r) => (options.details ? r : outputsOf(r)));
    },
    // The program in `source` run from reset until it stops
    // (sim/script.js): a promise of {stop, pc, a, b, psw, sp, dptr, r,
    // iram, xram, sfr, pins, cycles, serialOut}, the state kasm51-sim
    // reaches with the same stops. The worker runs it in slices and
    // answers the page between them, so it has no time limit.
    simulate(source, options = {}) {
      let bytes;
      let opts;
      try {
        bytes = new Uint8Array(sourceBytes(source));
        opts = simulationOptions(options);
      } catch (e) {
        return Promise.reject(e);
      }
      return assembler.request({ op: 'simulate', source: bytes, options: opts }, [bytes.buffer], 0).then(simulationResult);
    },
  };
  return window.kasm51;
}
