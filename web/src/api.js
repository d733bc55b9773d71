// The script interface, window.kasm51: a whole run of a source, the bytes
// that `kasm51 s.asm s.lst s.obj` writes (error file s.err) with the
// printer question answered "n".
import { sourceBytes, outputsOf } from './assembler.js';

export function installApi(assembler) {
  window.kasm51 = {
    // `source`: a string (its UTF-8 bytes) or a Uint8Array (its bytes). A
    // promise of {console, listing, object, errors, status}; with
    // {details: true}, of all the page shows of the run.
    assemble(source, options = {}) {
      let bytes;
      try {
        bytes = sourceBytes(source);
      } catch (e) {
        return Promise.reject(e);
      }
      return assembler.run(bytes).then((r) => (options.details ? r : outputsOf(r)));
    },
  };
  return window.kasm51;
}
