// Drives the web build in headless Chromium: serves the built folder, types
// keys into the page as a visitor would, and reads the web terminal back cell
// by cell, to compare with the pages that the terminal build shows.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import puppeteer from 'puppeteer-core';

export const projectRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const siteRoot = path.join(projectRoot, 'build-web/site');

// The reference fixtures sit beside the project, or in its own tests/ folder.
export function fixturesRoot() {
  for (const candidate of [
    path.join(projectRoot, 'tests/fixtures'),
    path.join(projectRoot, '../shared/fixtures'),
  ]) {
    if (fs.existsSync(path.join(candidate, 'cp437.txt'))) return candidate;
  }
  throw new Error('the reference fixtures (cp437.txt, ansi/) are not beside the project');
}

const kContentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.ttf': 'font/ttf',
};

// Serves the site; `overrides` maps a URL path to another file, to null for a
// 404, or to { file, delayMs } for a file that takes its time.
export async function startServer(overrides = {}) {
  const server = http.createServer(async (request, response) => {
    const urlPath = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    let file = urlPath in overrides ? overrides[urlPath] : path.join(siteRoot, urlPath);
    if (file?.delayMs !== undefined) {
      await new Promise((resolve) => setTimeout(resolve, file.delayMs));
      file = file.file;
    }
    if (file !== null && urlPath.endsWith('/')) file = path.join(file, 'index.html');
    if (file === null || !file.startsWith(siteRoot) && !(urlPath in overrides) ||
        !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end('not found');
      return;
    }
    response.writeHead(200, {
      'Content-Type': kContentTypes[path.extname(file)] ?? 'application/octet-stream',
    });
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

// Chromium hangs at start on a machine without a network unless told to stay off it.
export async function launchBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quelm-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      `--user-data-dir=${profile}`,
    ],
  });
  return {
    browser,
    async close() {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Waits until the program waits for a key and the terminal has taken every byte.
export async function settled(page) {
  await page.waitForFunction(
    () => window.quelm?.state.running && window.quelm.state.waiting &&
      window.quelm.state.writesPending === 0,
    { timeout: 20000, polling: 10 });
}

export async function ended(page) {
  await page.waitForFunction(
    () => window.quelm?.state.exitCode !== null && window.quelm?.state.writesPending === 0,
    { timeout: 20000, polling: 10 });
  return page.evaluate(() => window.quelm.state.exitCode);
}

// `init`, when given, runs in the page before any of its own scripts.
export async function openPage(browser, url, init = null) {
  const page = await browser.newPage();
  page.on('pageerror', (error) => console.error('page error:', error));
  if (init !== null) await page.evaluateOnNewDocument(init);
  await page.goto(url);
  await settled(page);
  return page;
}

// Keys as the terminal sends them, pressed on the page's keyboard.
const kKeyPresses = {
  '\r': ['Enter'],
  '\x1b': ['Escape'],
  '\x1a': ['Control', 'z'],
  '\x1c': ['Control', 'Backslash'],
  '\x7f': ['Backspace'],
  '\x1b[A': ['ArrowUp'],
  '\x1b[B': ['ArrowDown'],
  '\x1b[6~': ['PageDown'],
  '\x1b[5~': ['PageUp'],
};

// Splits a typed string into keys: an escape sequence is one key.
export function splitKeys(keys) {
  const result = [];
  for (let i = 0; i < keys.length;) {
    const sequence = Object.keys(kKeyPresses).filter((k) => k.length > 1 && keys.startsWith(k, i))[0];
    const key = sequence ?? keys[i];
    result.push(key);
    i += key.length;
  }
  return result;
}

export async function pressKey(page, key) {
  const chord = kKeyPresses[key];
  if (chord === undefined) {
    await page.keyboard.type(key);
  } else {
    for (const part of chord) await page.keyboard.down(part);
    for (const part of [...chord].reverse()) await page.keyboard.up(part);
  }
}

// Types each key and waits for the program's next key wait.
export async function typeKeys(page, keys) {
  for (const key of splitKeys(keys)) {
    await pressKey(page, key);
    await settled(page);
  }
}

// The 80 x 25 cells of the web terminal: character, colours as RGB, blink.
export async function readScreen(page) {
  return page.evaluate(() => {
    const term = window.quelm.term;
    const buffer = term.buffer.active;
    const cell = buffer.getNullCell();
    const rgb = (isRgb, isDefault, value, fallback) =>
      isRgb ? value : isDefault ? fallback : -1 - value;
    const rows = [];
    for (let y = 0; y < 25; ++y) {
      const line = buffer.getLine(buffer.viewportY + y);
      const cells = [];
      for (let x = 0; x < 80; ++x) {
        line.getCell(x, cell);
        cells.push({
          ch: cell.getChars() || ' ',
          fg: rgb(cell.isFgRGB(), cell.isFgDefault(), cell.getFgColor(), 0xaaaaaa),
          bg: rgb(cell.isBgRGB(), cell.isBgDefault(), cell.getBgColor(), 0x000000),
          blink: cell.isBlink() !== 0,
        });
      }
      rows.push(cells);
    }
    return { rows, cursor: { column: buffer.cursorX, row: buffer.cursorY } };
  });
}

// Code page 437 as a screen shows it, from the reference table.
export function codePage437() {
  const table = new Array(256);
  for (const line of fs.readFileSync(path.join(fixturesRoot(), 'cp437.txt'), 'utf8').split('\n')) {
    const match = /^([0-9A-F]{2}) U\+([0-9A-F]{4,6})/.exec(line);
    if (match) table[parseInt(match[1], 16)] = String.fromCodePoint(parseInt(match[2], 16));
  }
  return table;
}

export const kVgaPalette = [
  0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
  0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
];

// The differences between the screen and a 4000-byte page, as readable lines;
// `skip(column, row)` leaves cells out. Of a blank only the background can be
// seen: neither its foreground nor its blinking.
export function pageDifferences(screen, pageBytes, skip = () => false) {
  const cp437 = codePage437();
  const hex = (n) => n < 0 ? `palette ${-1 - n}` : n.toString(16).padStart(6, '0');
  const differences = [];
  for (let row = 0; row < 25; ++row) {
    for (let column = 0; column < 80; ++column) {
      if (skip(column, row)) continue;
      const offset = (row * 80 + column) * 2;
      const ch = cp437[pageBytes[offset]];
      const attribute = pageBytes[offset + 1];
      const want = {
        ch,
        fg: kVgaPalette[attribute & 0x0f],
        bg: kVgaPalette[(attribute >> 4) & 0x07],
        blink: (attribute & 0x80) !== 0,
      };
      const got = screen.rows[row][column];
      const blank = /^[ \u00a0]$/.test(want.ch);
      if (got.ch !== want.ch || got.bg !== want.bg ||
          (!blank && (got.fg !== want.fg || got.blink !== want.blink))) {
        differences.push(`row ${row + 1} column ${column + 1}: want ${JSON.stringify(want.ch)} ` +
          `${hex(want.fg)} on ${hex(want.bg)}${want.blink ? ' blink' : ''}, got ` +
          `${JSON.stringify(got.ch)} ${hex(got.fg)} on ${hex(got.bg)}${got.blink ? ' blink' : ''}`);
      }
    }
  }
  return differences;
}

// The program's screen images as the terminal build holds them, written by
// the native tool quelm_dump_screens (built by `make test-web`).
let screenImages = null;
export function screenImage(name) {
  if (screenImages === null) {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quelm-screens-'));
    const tool = path.join(projectRoot, 'build/tools/quelm_dump_screens');
    const result = spawnSync(tool, [folder], { encoding: 'utf8' });
    if (result.status !== 0) throw new Error(`${tool} failed: ${result.stderr ?? result.error}`);
    screenImages = new Map();
    for (const file of fs.readdirSync(folder)) {
      screenImages.set(path.basename(file, '.page'), fs.readFileSync(path.join(folder, file)));
    }
    fs.rmSync(folder, { recursive: true, force: true });
  }
  const image = screenImages.get(name);
  if (image === undefined) throw new Error(`no screen image ${name}`);
  return image;
}

// The text of one screen row, for waiting on prompts.
export async function rowText(page, row) {
  return page.evaluate((y) => {
    const buffer = window.quelm.term.buffer.active;
    return buffer.getLine(buffer.viewportY + y).translateToString(false);
  }, row - 1);
}

// A fresh context (its own storage) with downloads going to a new folder.
export async function newVisitor(browser) {
  const context = await browser.createBrowserContext();
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'quelm-downloads-'));
  const session = await browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', {
    behavior: 'allow',
    downloadPath: downloads,
    browserContextId: context.id,
  });
  return {
    context,
    downloads,
    async close() {
      await context.close();
      await session.detach();
      fs.rmSync(downloads, { recursive: true, force: true });
    },
  };
}

// Clicks the page's download link for the file and returns the bytes saved.
export async function downloadFile(page, visitor, name) {
  const target = path.join(visitor.downloads, name);
  fs.rmSync(target, { force: true });
  const links = await page.$$('#downloads a');
  let clicked = false;
  for (const link of links) {
    if (await link.evaluate((element) => element.textContent) === name) {
      await link.click();
      clicked = true;
    }
  }
  if (!clicked) throw new Error(`the page offers no download of ${name}`);
  for (let waited = 0; waited < 10000; waited += 50) {
    if (fs.existsSync(target)) return fs.readFileSync(target);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`${name} was not downloaded`);
}

// ---- The terminal build's form answers, read from its end-to-end tests ----

function parseCString(literal) {
  let text = '';
  const body = literal.slice(1, -1);
  for (let i = 0; i < body.length; ++i) {
    if (body[i] !== '\\') {
      text += body[i];
      continue;
    }
    const escape = body[++i];
    if (escape === 'x') {
      const digits = /^[0-9a-fA-F]+/.exec(body.slice(i + 1))[0];
      text += String.fromCharCode(parseInt(digits, 16));
      i += digits.length;
    } else if (escape === 'u') {
      text += String.fromCodePoint(parseInt(body.slice(i + 1, i + 5), 16));
      i += 4;
    } else {
      text += { r: '\r', n: '\n', t: '\t', '\\': '\\', '"': '"' }[escape];
    }
  }
  return text;
}

const kLiteral = '"(?:[^"\\\\]|\\\\.)*"';

// The FormInput table of that name in tests/e2e/form_inputs.h, keys:: names resolved.
export function formInputs(tableName) {
  const header = fs.readFileSync(path.join(projectRoot, 'tests/e2e/form_inputs.h'), 'utf8');
  const keys = new Map();
  const keyPattern = new RegExp(`constexpr std::string_view (k\\w+) = (${kLiteral});`, 'g');
  for (const match of header.matchAll(keyPattern)) keys.set(match[1], parseCString(match[2]));
  const start = header.indexOf(`${tableName}[] = {`);
  if (start < 0) throw new Error(`no table ${tableName} in form_inputs.h`);
  const table = header.slice(start, header.indexOf('};', start));
  const entry = new RegExp(
    `\\{(${kLiteral}),\\s*(\\d+),\\s*(${kLiteral}|keys::\\w+)(?:,\\s*(\\d+))?\\}`, 'g');
  const inputs = [];
  for (const match of table.matchAll(entry)) {
    const keyText = match[3].startsWith('keys::') ? keys.get(match[3].slice(6)) : parseCString(match[3]);
    if (keyText === undefined) throw new Error(`unknown key ${match[3]}`);
    inputs.push({ question: parseCString(match[1]), noteRow: Number(match[2]), keys: keyText });
  }
  if (inputs.length === 0) throw new Error(`no inputs read from ${tableName}`);
  return inputs;
}

export function golden(name) {
  return fs.readFileSync(path.join(projectRoot, 'tests/data', name));
}

// ---- The browser's storage, as an earlier visit or other pages left it ----

const kStoragePrefix = 'quelm.file.';

// Stores a form file as the page keeps it: its bytes as char codes 0-255.
export async function storeFile(page, name, bytes) {
  await page.evaluate((key, text) => localStorage.setItem(key, text),
    kStoragePrefix + name, bytes.toString('latin1'));
}

// A form file as the storage holds it, or null where it holds none.
export async function storedFile(page, name) {
  const text = await page.evaluate((key) => localStorage.getItem(key), kStoragePrefix + name);
  return text === null ? null : Buffer.from(text, 'latin1');
}

// Fills the site's storage with other data until not even one more character fits.
export async function fillStorage(page) {
  await page.evaluate(() => {
    let chunk = 'x'.repeat(1 << 20);
    for (let i = 0; chunk.length > 0;) {
      try {
        localStorage.setItem(`other.${i}`, chunk);
        ++i;
      } catch {
        chunk = chunk.slice(0, chunk.length >> 1);
      }
    }
  });
}

// The note that the page shows about its storage, or null while it shows none.
export async function storageNote(page) {
  return page.$eval('#storage-note', (note) => note.hidden ? null : note.textContent.trim());
}

// The note of a page that waits for another page of the site, or null while it shows none.
export async function tabNote(page) {
  return page.$eval('#tab-note', (note) => note.hidden ? null : note.textContent.trim());
}
