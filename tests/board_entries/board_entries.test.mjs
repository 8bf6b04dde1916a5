// The board entries that the README and the man page give a sysop to paste,
// read by each board's own parser: ENiGMA½'s menus are Hjson, read by the
// hjson package at the version the board pins. An entry that reads but means
// something else (an argument run into the next) fails as surely as one that
// does not read.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');

function loadHjson() {
  try {
    return createRequire(join(here, 'package.json'))('hjson');
  } catch {
    throw new Error('the hjson package is missing: `make test` installs it (npm ci in tests/board_entries)');
  }
}

// The README's fenced hjson blocks, their list indent taken off.
function readmeEntries() {
  const text = readFileSync(join(root, 'README.md'), 'utf8');
  const entries = [];
  for (const match of text.matchAll(/^( *)```hjson\n([\s\S]*?)^\1```$/gm)) {
    const indent = match[1].length;
    entries.push(match[2].split('\n').map((line) => line.slice(indent)).join('\n'));
  }
  return entries;
}

// The roff escapes a man page's example may hold.
function unescapeRoff(text) {
  return text
    .replace(/\\\(dq/g, '"')
    .replace(/\\\(12/g, '½')
    .replace(/\\-/g, '-')
    .replace(/\\&/g, '')
    .replace(/\\e/g, '\\');
}

// The man page's examples that a comment names as Hjson.
function manEntries() {
  const text = readFileSync(join(root, 'docs', 'quelm.1'), 'utf8');
  const entries = [];
  for (const match of text.matchAll(/^\.\\".*Hjson.*\n(?:\.RS.*\n)?\.EX\n([\s\S]*?)^\.EE$/gm)) {
    entries.push(unescapeRoff(match[1]));
  }
  return entries;
}

// What quelm needs of ENiGMA½: its generic door module on standard I/O, code
// page 437 both ways, and the drop file's path as one argument of its own.
function checkEnigmaEntry(Hjson, text) {
  const menus = Hjson.parse(text);
  const names = Object.keys(menus);
  assert.equal(names.length, 1, 'one menu entry');
  const entry = menus[names[0]];
  assert.equal(entry.module, 'abracadabra');
  const config = entry.config;
  assert.equal(typeof config.name, 'string');
  assert.equal(config.dropFileType, 'DOOR32');
  assert.equal(config.io, 'stdio');
  assert.equal(config.encoding, 'cp437');
  assert.match(config.cmd, /^\/.*\/quelm$/);
  assert.deepEqual(config.args, ['--dropfile', '{dropFilePath}']);
  assert.match(config.cwd, /^\//);
  return menus;
}

test('the parser is as strict as the board: a one-line entry does not read', () => {
  const Hjson = loadHjson();
  assert.throws(() =>
    Hjson.parse('{ config: { name: Quelm, dropFileType: DOOR32, io: stdio, cwd: /bbs } }'));
});

test('the README and the man page give one ENiGMA½ entry that the board reads', () => {
  const Hjson = loadHjson();
  const readme = readmeEntries();
  const man = manEntries();
  assert.equal(readme.length, 1, 'the README has one hjson entry');
  assert.equal(man.length, 1, 'the man page has one Hjson example');
  const fromReadme = checkEnigmaEntry(Hjson, readme[0]);
  const fromMan = checkEnigmaEntry(Hjson, man[0]);
  assert.deepEqual(fromMan, fromReadme, 'both give the same entry');
});

// The Command Lines that the README's Synchronet entries and the man page give
// SCFG: the code points at each quelm --dropfile run in a Synchronet section.
function synchronetCommandLines() {
  const readme = readFileSync(join(root, 'README.md'), 'utf8');
  const lines = [];
  for (const section of readme.matchAll(/^- \*\*Synchronet[^\n]*\n(?:(?!- \*\*)[^\n]*\n)*/gm)) {
    for (const code of section[0].matchAll(/`([^`]*--dropfile[^`]*)`/g)) lines.push(code[1]);
  }
  const man = readFileSync(join(root, 'docs', 'quelm.1'), 'utf8');
  const under = man.slice(man.indexOf('Under Synchronet'));
  const given = under.match(/^\.B (.*dropfile.*)$/m);
  if (given) lines.push(unescapeRoff(given[1]));
  return lines;
}

// SCFG keeps 100 characters of a Command Line; and with "Lowercase Filename"
// the board writes door32.sys, which only %f (its full path) always names.
test('each Synchronet Command Line fits SCFG and names the drop file by %f', () => {
  const lines = synchronetCommandLines();
  assert.ok(lines.length >= 3, `Command Lines found: ${lines.length}`);
  for (const line of lines) {
    assert.ok(line.length <= 100, `${line.length} characters: ${line}`);
    assert.match(line, /--dropfile %f(?: |$)/, line);
  }
});
