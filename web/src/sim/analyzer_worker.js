// The logic analyzer's side of the worker: recording the pins of the
// page's machine on or off, and what the view asks of the recording (a
// window of changes for drawing, the nearest change of a signal, the VCD
// file). The recording itself is the library's (src/frontends/web/
// web_analyzer.h, through the exports of web_api.cpp); the worker only
// carries the bytes.

// Whether the page asked for a recording: a machine loaded anew records
// from its reset when it did.
let wanted = false;

// A machine just loaded: recording, when the page asked for it.
export function analyzerLoaded(M, session) {
  if (wanted) M._kasm51_sim_record(session.s, 1);
}

// The view's request `data` on the page's machine `session`: the answer
// and what it transfers.
export function analyzerRequest(M, session, data) {
  const { s } = session;
  const cycles = session.cycles();
  if (data.action === 'record') {
    wanted = !!data.on;
    M._kasm51_sim_record(s, wanted ? 1 : 0);
    return [{ recording: wanted, cycles }];
  }
  if (data.action === 'window') {
    const size = M._kasm51_sim_pins_window(s, data.from, data.to, data.pins >>> 0, data.serial | 0, data.most | 0);
    const at = M._kasm51_sim_pins_data(s);
    const bytes = M.HEAPU8.slice(at, at + size);
    const values = new Float64Array(bytes.buffer);
    return [{ values, cycles, recording: wanted }, [values.buffer]];
  }
  if (data.action === 'edge') {
    return [{ cycle: M._kasm51_sim_pins_edge(s, data.cycle, data.pins >>> 0, data.serial | 0, data.forward ? 1 : 0), cycles }];
  }
  if (data.action === 'vcd') {
    const size = M._kasm51_sim_pins_vcd(s, data.clock || 12000000);
    const at = M._kasm51_sim_pins_data(s);
    const vcd = M.HEAPU8.slice(at, at + size);
    return [{ vcd, cycles }, [vcd.buffer]];
  }
  return [undefined, [], `unknown analyzer request ${data.action}`];
}
