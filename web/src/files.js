// Files in and out: the downloads of the outputs and of the source, named
// after the program; opening an .asm file with the Open button or by
// dropping it on the editor; the program's name from its file's.

// Hands `bytes` to the browser as a download named `filename`.
export function download(bytes, filename) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = filename;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// Calls onFile(file) for a file chosen with `input` or dropped on `target`.
export function acceptFiles(input, target, onFile) {
  input.addEventListener('change', () => {
    if (input.files && input.files[0]) onFile(input.files[0]);
    input.value = '';
  });
  target.addEventListener('dragover', (e) => {
    if (!e.dataTransfer || ![...e.dataTransfer.types].includes('Files')) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
    target.classList.add('dropping');
  });
  target.addEventListener('dragleave', () => target.classList.remove('dropping'));
  // Captured before the editor sees it, which would insert the file's name.
  target.addEventListener('drop', (e) => {
    target.classList.remove('dropping');
    const file = e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files[0];
    if (!file) return;
    e.preventDefault();
    e.stopPropagation();
    onFile(file);
  }, true);
}

// The program's name from a file's name: its last part without ".asm"
// (or another ending), "program" when nothing is left.
export function programName(fileName) {
  const base = String(fileName || '').split(/[\\/]/).pop().replace(/\.[^.]*$/, '').trim();
  return base || 'program';
}
