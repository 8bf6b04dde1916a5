// The page around the program: the terminal it draws on, the keys typed into
// it, the pictures it asks for, the form files it writes (kept in the
// browser's storage and offered for download), and a new run when it ends.
'use strict';

(function () {
  const kWorkFolder = '/quelm';
  const kStoragePrefix = 'quelm.file.';
  // The blink phase of a VGA text screen: 16 of its 70 frames a second.
  const kBlinkMs = 229;
  const kPictureName = /^[A-Za-z0-9][A-Za-z0-9._-]*$/;

  const screenElement = document.getElementById('screen');
  const endedElement = document.getElementById('ended');
  const endedText = document.getElementById('ended-text');
  const restartButton = document.getElementById('restart');
  const downloadsElement = document.getElementById('downloads');

  let FS = null;  // the program's file system, once it has loaded
  const typed = [];
  let breaks = 0;
  let wake = null;
  let wakeTimer = 0;
  let writesPending = 0;
  const picturesFetched = new Set();
  const keptFiles = new Map();

  // What the page shows to people and tests alike.
  const state = {
    running: false,
    waiting: false,
    runs: 0,
    exitCode: null,
    // performance.now() of the last key typed and of the terminal's last
    // drawing, for measuring how long a screen takes.
    lastKeyMs: 0,
    lastRenderMs: 0,
    get writesPending() { return writesPending; },
  };

  const term = new Terminal({
    cols: 80,
    rows: 25,
    scrollback: 0,
    fontFamily: 'QuelmVGA, monospace',
    fontSize: 16,
    lineHeight: 1,
    letterSpacing: 0,
    customGlyphs: false,
    cursorStyle: 'underline',
    cursorBlink: true,
    drawBoldTextInBrightColors: false,
    theme: { background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa' },
  });

  // ---- Keys ----

  const encoder = new TextEncoder();

  function wakeProgram() {
    if (wake === null) return;
    const resolve = wake;
    wake = null;
    clearTimeout(wakeTimer);
    resolve(1);
  }

  function type(text) {
    state.lastKeyMs = performance.now();
    for (const byte of encoder.encode(text)) typed.push(byte);
    wakeProgram();
  }

  function isBreakKey(event) {
    // Ctrl with Pause/Break reports the key as Cancel on most keyboards.
    return event.code === 'Pause' || event.key === 'Pause' || event.key === 'Cancel';
  }

  term.onData((data) => {
    if (state.running) type(data);
  });
  term.attachCustomKeyEventHandler((event) => {
    if (!isBreakKey(event)) return true;
    if (event.type === 'keydown' && state.running) {
      ++breaks;
      wakeProgram();
    }
    event.preventDefault();
    return false;
  });

  // ---- The program's side (see src/platform/web/web_port.cpp) ----

  function write(bytes) {
    ++writesPending;
    term.write(bytes, () => --writesPending);
  }

  function waitInput(timeoutMs) {
    if (typed.length > 0 || breaks > 0) return Promise.resolve(1);
    // A short wait is the pause after an Esc, not a wait for a key.
    state.waiting = timeoutMs < 0;
    return new Promise((resolve) => {
      wake = (value) => {
        state.waiting = false;
        resolve(value);
      };
      if (timeoutMs >= 0) {
        wakeTimer = setTimeout(() => {
          const resolveTimeout = wake;
          wake = null;
          resolveTimeout(0);
        }, timeoutMs);
      }
    });
  }

  function takeInput(view) {
    const count = Math.min(view.length, typed.length);
    for (let i = 0; i < count; ++i) view[i] = typed[i];
    typed.splice(0, count);
    return count;
  }

  function takeBreaks() {
    const count = breaks;
    breaks = 0;
    return count;
  }

  async function fetchPicture(name) {
    if (!kPictureName.test(name) || FS.analyzePath(name).exists) return;
    try {
      const response = await fetch('pictures/' + encodeURIComponent(name));
      if (!response.ok) return;
      FS.writeFile(name, new Uint8Array(await response.arrayBuffer()));
      picturesFetched.add(name);
    } catch (error) {
      console.warn('picture ' + name + ' not loaded:', error);
    }
  }

  // ---- The form files, kept byte for byte as strings of char codes 0-255 ----

  function bytesToText(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; ++i) text += String.fromCharCode(bytes[i]);
    return text;
  }

  function textToBytes(text) {
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i) & 0xff;
    return bytes;
  }

  function workFiles() {
    const names = [];
    for (const name of FS.readdir(kWorkFolder)) {
      if (name === '.' || name === '..' || picturesFetched.has(name)) continue;
      if (FS.isFile(FS.stat(kWorkFolder + '/' + name).mode)) names.push(name);
    }
    return names;
  }

  function keepFiles() {
    let changed = false;
    const present = new Set();
    for (const name of workFiles()) {
      present.add(name);
      const text = bytesToText(FS.readFile(kWorkFolder + '/' + name));
      if (keptFiles.get(name) === text) continue;
      keptFiles.set(name, text);
      changed = true;
      try {
        localStorage.setItem(kStoragePrefix + name, text);
      } catch (error) {
        console.warn('the browser did not keep ' + name + ':', error);
      }
    }
    for (const name of [...keptFiles.keys()]) {
      if (present.has(name)) continue;
      keptFiles.delete(name);
      localStorage.removeItem(kStoragePrefix + name);
      changed = true;
    }
    if (changed) showDownloads();
  }

  function restoreFiles() {
    for (let i = 0; i < localStorage.length; ++i) {
      const key = localStorage.key(i);
      if (!key.startsWith(kStoragePrefix)) continue;
      const name = key.slice(kStoragePrefix.length);
      if (name === '' || name === '.' || name === '..' || name.includes('/')) continue;
      const text = localStorage.getItem(key);
      keptFiles.set(name, text);
      FS.writeFile(kWorkFolder + '/' + name, textToBytes(text));
    }
    showDownloads();
  }

  function showDownloads() {
    downloadsElement.textContent = '';
    const names = [...keptFiles.keys()].sort();
    if (names.length === 0) {
      const none = document.createElement('span');
      none.className = 'none';
      none.textContent = 'none yet';
      downloadsElement.append(none);
      return;
    }
    for (const name of names) {
      const link = document.createElement('a');
      link.href = '#';
      link.download = name;
      link.textContent = name;
      link.addEventListener('click', (event) => {
        event.preventDefault();
        download(name);
      });
      downloadsElement.append(link);
    }
  }

  function download(name) {
    const blob = new Blob([textToBytes(keptFiles.get(name))], {
      type: 'application/octet-stream',
    });
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  // ---- Blink: xterm.js keeps the attribute but does not show it ----

  const blinkCanvas = document.createElement('canvas');
  blinkCanvas.id = 'blink';
  let blinkHidden = false;
  const cell = term.buffer.active.getNullCell();

  function cssColour(rgb) {
    return '#' + rgb.toString(16).padStart(6, '0');
  }

  function drawBlink() {
    const xtermScreen = screenElement.querySelector('.xterm-screen');
    if (xtermScreen === null) return;
    const width = xtermScreen.clientWidth;
    const height = xtermScreen.clientHeight;
    if (blinkCanvas.width !== width || blinkCanvas.height !== height) {
      const at = xtermScreen.getBoundingClientRect();
      const host = screenElement.getBoundingClientRect();
      blinkCanvas.width = width;
      blinkCanvas.height = height;
      blinkCanvas.style.left = at.left - host.left - screenElement.clientLeft + 'px';
      blinkCanvas.style.top = at.top - host.top - screenElement.clientTop + 'px';
    }
    const context = blinkCanvas.getContext('2d');
    context.clearRect(0, 0, width, height);
    if (!blinkHidden) return;
    const cellWidth = width / term.cols;
    const cellHeight = height / term.rows;
    const buffer = term.buffer.active;
    for (let y = 0; y < term.rows; ++y) {
      const line = buffer.getLine(buffer.viewportY + y);
      if (!line) continue;
      for (let x = 0; x < term.cols; ++x) {
        line.getCell(x, cell);
        if (!cell.isBlink()) continue;
        context.fillStyle = cell.isBgRGB() ? cssColour(cell.getBgColor()) : '#000000';
        context.fillRect(x * cellWidth, y * cellHeight, cellWidth, cellHeight);
      }
    }
  }

  // ---- Runs ----

  async function run() {
    endedElement.hidden = true;
    typed.length = 0;
    breaks = 0;
    state.running = true;
    state.exitCode = null;
    ++state.runs;
    term.focus();
    const exitCode = await Module.ccall('quelm_run', 'number', [], [], { async: true });
    state.running = false;
    state.waiting = false;
    state.exitCode = exitCode;
    endedText.textContent = 'The program has ended (exit code ' + exitCode + ').';
    endedElement.hidden = false;
    restartButton.focus();
  }

  restartButton.addEventListener('click', () => run());

  async function start() {
    try {
      await document.fonts.load('16px QuelmVGA');
    } catch (error) {
      console.warn('the VGA font did not load:', error);
    }
    FS = Module.FS;
    term.open(screenElement);
    screenElement.append(blinkCanvas);
    term.onRender(() => {
      state.lastRenderMs = performance.now();
      drawBlink();
    });
    setInterval(() => {
      blinkHidden = !blinkHidden;
      drawBlink();
    }, kBlinkMs);
    FS.mkdir(kWorkFolder);
    FS.chdir(kWorkFolder);
    restoreFiles();
    run();
  }

  window.Module = {
    quelmPage: { write, waitInput, takeInput, takeBreaks, fetchPicture, keepFiles },
    onRuntimeInitialized: start,
  };
  window.quelm = { term, state, type };
})();
