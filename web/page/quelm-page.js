// The page around the program: the terminal it draws on, the keys typed into
// it, the pictures it asks for, the form files it writes (kept in the
// browser's storage and offered for download), and a new run when it ends.
'use strict';

(function () {
  const kWorkFolder = '/quelm';
  const kStoragePrefix = 'quelm.file.';
  // Held by the one page of the site that runs the program in this browser.
  const kSessionLock = 'quelm.session';
  // The blink phase of a VGA text screen: 16 of its 70 frames a second.
  const kBlinkMs = 229;
  const kPictureName = /^[A-Za-z0-9][A-Za-z0-9._-]*$/;

  const screenElement = document.getElementById('screen');
  const endedElement = document.getElementById('ended');
  const endedText = document.getElementById('ended-text');
  const restartButton = document.getElementById('restart');
  const downloadsElement = document.getElementById('downloads');
  const filesLabel = document.getElementById('files-label');
  const storageNote = document.getElementById('storage-note');
  const tabNote = document.getElementById('tab-note');

  let FS = null;  // the program's file system, once it has loaded
  const typed = [];
  let breaks = 0;
  let wake = null;
  let wakeTimer = 0;
  let writesPending = 0;
  const picturesFetched = new Set();
  const kAccessModes = 3;  // O_ACCMODE
  const kReadOnly = 0;  // O_RDONLY
  const storage = openStorage();
  const offeredFiles = new Map();  // name -> text, as the program left it: the downloads
  const storedFiles = new Map();  // name -> text, as the storage holds it
  let storageFailure = null;  // the last refusal, until a store succeeds
  const fileErrors = { full: 0, failed: 0 };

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
      const bytes = new Uint8Array(await response.arrayBuffer());
      // Known as a picture before its close, which stores only form files.
      picturesFetched.add(name);
      FS.writeFile(name, bytes);
    } catch (error) {
      console.warn('picture ' + name + ' not loaded:', error);
    }
  }

  // ---- The form files, kept byte for byte as strings of char codes 0-255 ----
  //
  // The program writes its files into its own file system, in memory. The page
  // offers them for download, and stores them in the browser's storage as the
  // program closes each one, as a disk takes a file: a storage that refuses
  // them fails the close as a full disk would, so the program stops with its
  // runtime error, and the page says which files are only in the download.

  // A backup is written under its own name and a ~, then renamed: it is
  // stored once it has its name.
  function isFormFileName(name) {
    return name !== '' && name !== '.' && name !== '..' && !name.includes('/') &&
      !name.endsWith('~') && !picturesFetched.has(name);
  }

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
      if (!isFormFileName(name)) continue;
      if (FS.isFile(FS.stat(kWorkFolder + '/' + name).mode)) names.push(name);
    }
    return names;
  }

  // Some browsers refuse a page its storage (site data blocked, some private
  // modes): reaching it throws, at once or at its first use. The program then
  // runs without it.
  function openStorage() {
    try {
      const opened = window.localStorage;
      opened.getItem(kStoragePrefix);
      return opened;
    } catch (error) {
      console.warn('the browser keeps nothing for this page:', error);
      return null;
    }
  }

  // Chrome, Safari and Firefox since 61 call a full storage QuotaExceededError
  // (code 22); Firefox before called it NS_ERROR_DOM_QUOTA_REACHED (code 1014).
  function isQuotaError(error) {
    return ['QuotaExceededError', 'NS_ERROR_DOM_QUOTA_REACHED'].includes(error?.name) ||
      [22, 1014].includes(error?.code);
  }

  // A backup goes before the file that it backs up, so that the stored form
  // is never replaced while the earlier one is only in memory.
  function storingOrder(names) {
    const isBackup = (name) => /\.BAK$/i.test(name);
    return names.sort((a, b) => isBackup(b) - isBackup(a) || (a < b ? -1 : a > b ? 1 : 0));
  }

  // Another page of the site (a tab that ran while this one did, where the
  // browser cannot make them take turns) stored answers since this page last
  // read or wrote them: storing over them would lose that page's form.
  function changedElsewhere(names) {
    return names.some((name) => storage.getItem(kStoragePrefix + name) !==
      (storedFiles.has(name) ? storedFiles.get(name) : null));
  }

  class StoredElsewhereError extends Error {
    constructor() {
      super('another page of this site changed the stored answers');
      this.name = 'StoredElsewhereError';
    }
  }

  // Stores every file that the storage does not hold as it is, and stops at
  // the first that it refuses. Returns the refusal, or null.
  function storeChanges() {
    try {
      const gone = [...storedFiles.keys()].filter((name) => !offeredFiles.has(name));
      const changed = [...offeredFiles.keys()].filter(
        (name) => storedFiles.get(name) !== offeredFiles.get(name));
      if (changedElsewhere([...gone, ...changed])) throw new StoredElsewhereError();
      for (const name of gone) {
        storage.removeItem(kStoragePrefix + name);
        storedFiles.delete(name);
      }
      for (const name of storingOrder(changed)) {
        storage.setItem(kStoragePrefix + name, offeredFiles.get(name));
        storedFiles.set(name, offeredFiles.get(name));
      }
      return null;
    } catch (error) {
      console.warn('the browser did not store the answers:', error);
      return error;
    }
  }

  function keepFiles() {
    offeredFiles.clear();
    for (const name of workFiles()) {
      offeredFiles.set(name, bytesToText(FS.readFile(kWorkFolder + '/' + name)));
    }
    if (storage !== null) storageFailure = storeChanges();
    showFiles();
    return storageFailure;
  }

  // The close of a file that the program wrote stores it; a refusal is the
  // close's failure, in the program's own error numbers.
  function storeOnClose() {
    const close = FS.close;
    FS.close = (stream) => {
      close(stream);
      const folder = kWorkFolder + '/';
      if ((stream.flags & kAccessModes) === kReadOnly || !stream.path.startsWith(folder) ||
          !isFormFileName(stream.path.slice(folder.length))) {
        return;
      }
      const failure = keepFiles();
      if (failure !== null) {
        throw new FS.ErrnoError(isQuotaError(failure) ? fileErrors.full : fileErrors.failed);
      }
    };
  }

  // One entry that cannot be read back, as an earlier version may have left
  // it, costs only that entry.
  function restoreFiles() {
    if (storage === null) return;
    let keys = [];
    try {
      for (let i = 0; i < storage.length; ++i) keys.push(storage.key(i));
    } catch (error) {
      console.warn('the stored files could not be listed:', error);
      keys = [];
    }
    for (const key of keys) {
      if (!key?.startsWith(kStoragePrefix)) continue;
      const name = key.slice(kStoragePrefix.length);
      if (!isFormFileName(name)) continue;
      try {
        const text = storage.getItem(key);
        FS.writeFile(kWorkFolder + '/' + name, textToBytes(text));
        storedFiles.set(name, text);
        offeredFiles.set(name, text);
      } catch (error) {
        console.warn('the stored ' + name + ' could not be restored:', error);
      }
    }
  }

  function unkeptNames() {
    return [...offeredFiles.keys()].filter(
      (name) => storage === null || storedFiles.get(name) !== offeredFiles.get(name)).sort();
  }

  function listOfNames(names) {
    return names.length === 1 ? names[0] : names.slice(0, -1).join(', ') + ' and ' + names.at(-1);
  }

  function storageNoteText(unkept) {
    if (storage === null) {
      return 'This browser keeps nothing for this page: your answers can only be downloaded. ' +
        'Download them before you leave or reload the page.';
    }
    if (unkept.length === 0) return '';
    const one = unkept.length === 1;
    const onlyHere = `${listOfNames(unkept)} ${one ? 'is' : 'are'} only in the download`;
    if (storageFailure instanceof StoredElsewhereError) {
      return 'Another tab or window of this browser stored answers while this page ran, and ' +
        `they are kept as it left them: ${onlyHere}. Download ${one ? 'it' : 'them'}, then ` +
        'reload the page to go on from the stored answers.';
    }
    const reason = isQuotaError(storageFailure) ?
      "This browser's storage for the page is full" : 'This browser did not store the answers';
    return `${reason}: ${onlyHere}. ` +
      `Download ${one ? 'it' : 'them'} before you leave or reload the page.`;
  }

  function showFiles() {
    const unkept = unkeptNames();
    filesLabel.textContent = storage === null || unkept.length > 0 ?
      'Your answers:' : 'Your answers are kept in this browser:';
    storageNote.textContent = storageNoteText(unkept);
    storageNote.hidden = storageNote.textContent === '';
    showDownloads();
  }

  function showDownloads() {
    downloadsElement.textContent = '';
    const names = [...offeredFiles.keys()].sort();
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
    const blob = new Blob([textToBytes(offeredFiles.get(name))], {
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

  // Leaving loses what the storage does not hold: the browser asks first.
  window.addEventListener('beforeunload', (event) => {
    if (unkeptNames().length === 0) return;
    event.preventDefault();
    event.returnValue = '';
  });

  // The program's numbers for a full disk and a failed one (its ENOSPC and EIO).
  function setFileErrors(full, failed) {
    fileErrors.full = full;
    fileErrors.failed = failed;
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

  // Two pages of the site running at once would each store their forms over
  // the other's, which neither has seen: one page runs the program, and
  // another waits, saying so, until that one is closed. It reads the stored
  // answers only then, so that its forms keep the earlier page's as their
  // backups. A browser without Web Locks (an old one, or a page not served
  // over https) lets them run together, and the check before each store keeps
  // what another page stored.
  function takeTurn() {
    if (navigator.locks?.request === undefined) return Promise.resolve();
    return new Promise((resolve) => {
      const hold = () => {
        tabNote.hidden = true;
        resolve();
        return new Promise(() => {});
      };
      navigator.locks.request(kSessionLock, { ifAvailable: true }, (lock) => {
        if (lock !== null) return hold();
        tabNote.hidden = false;
        navigator.locks.request(kSessionLock, hold).catch(resolve);
        return undefined;
      }).catch((error) => {
        console.warn('the pages of this site cannot take turns:', error);
        resolve();
      });
    });
  }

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
    await takeTurn();
    restoreFiles();
    showFiles();
    storeOnClose();
    run();
  }

  window.Module = {
    quelmPage: { write, waitInput, takeInput, takeBreaks, fetchPicture, setFileErrors },
    onRuntimeInitialized: start,
  };
  window.quelm = { term, state, type };
})();
