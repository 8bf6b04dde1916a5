// The web build in headless Chromium: the same keys give the same pages and
// the same form files as in a terminal.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import * as s from './page_session.mjs';

let site;
let chromium;

before(async () => {
  site = await s.startServer();
  chromium = await s.launchBrowser();
});

after(async () => {
  await chromium?.close();
  site?.server.close();
});

// Opens the page as a new visitor and hands it to `body`; `init` runs in the
// page before its own scripts.
async function asVisitor(body, url = site.url, init = null) {
  const visitor = await s.newVisitor(chromium.browser);
  try {
    const page = await s.openPage(visitor.context, url, init);
    await body(page, visitor);
  } finally {
    await visitor.close();
  }
}

async function assertShowsImage(page, name, cursor) {
  const screen = await s.readScreen(page);
  assert.deepEqual(s.pageDifferences(screen, s.screenImage(name)), []);
  assert.deepEqual(screen.cursor, cursor);
}

test('the main menu shows as in the terminal, cursor behind "Select:"', async () => {
  await asVisitor(async (page) => {
    await assertShowsImage(page, 'MainMenuScreen', { column: 33, row: 19 });
  });
});

describe('information screens', () => {
  const kScreens = [
    { key: 'd', image: 'NetworkInfoScreen', cursor: { column: 27, row: 22 } },
    { key: 'T', image: 'DisclaimerScreen', cursor: { column: 27, row: 14 } },
  ];
  for (const { key, image, cursor } of kScreens) {
    test(`${key} shows ${image}, and a key goes back to the menu`, async () => {
      await asVisitor(async (page) => {
        await s.typeKeys(page, key);
        await assertShowsImage(page, image, cursor);
        await s.typeKeys(page, '\r');
        await assertShowsImage(page, 'MainMenuScreen', { column: 33, row: 19 });
      });
    });
  }
});

// Fills in the whole form and goes back to the main menu through its read-me.
async function finishForm(page, form) {
  await s.typeKeys(page, form.key);
  for (const input of s.formInputs(form.table)) await answer(page, input);
  assert.match(await s.rowText(page, 20), /Press ENTER to continue/);
  await s.typeKeys(page, '\r');
  const readMe = await s.readScreen(page);
  assert.deepEqual(s.pageDifferences(readMe, s.screenImage(form.readMe)), []);
  await s.typeKeys(page, '\r');
  await assertShowsImage(page, 'MainMenuScreen', { column: 33, row: 19 });
}

const kApplication = { key: 'a', table: 'kApplicationInputs', readMe: 'ApplicationReadMeScreen' };

// Waits for the question of the input, as a user does, then types its keys.
async function answer(page, input) {
  const screen = await s.readScreen(page);
  if (input.question === '') {
    assert.deepEqual(screen.cursor, { column: 39, row: input.noteRow - 1 }, 'note line');
  } else {
    const shown = screen.rows[15].slice(34, 34 + input.question.length).map((c) => c.ch).join('');
    assert.equal(shown, input.question);
    assert.deepEqual(screen.cursor, { column: 34 + input.question.length, row: 15 });
  }
  await s.typeKeys(page, input.keys);
}

describe('forms', () => {
  const kForms = [
    { key: 'o', table: 'kOrderInputs', file: 'QUELM_O.$$$', golden: 'order_form.golden',
      readMe: 'OrderReadMeScreen' },
    { key: 'a', table: 'kApplicationInputs', file: 'QUELM_A.$$$',
      golden: 'application_form.golden', readMe: 'ApplicationReadMeScreen' },
  ];
  for (const form of kForms) {
    test(`${form.file} downloads with the terminal build's bytes for the same answers`, async () => {
      await asVisitor(async (page, visitor) => {
        await finishForm(page, form);
        assert.deepEqual(await s.downloadFile(page, visitor, form.file), s.golden(form.golden));
      });
    });
  }

  test('a reload in the middle of a form keeps the answers given', async () => {
    await asVisitor(async (page, visitor) => {
      const inputs = s.formInputs('kOrderInputs').slice(0, 3);
      await s.typeKeys(page, 'o');
      for (const input of inputs) await answer(page, input);
      // The fourth answer is half typed when the page goes.
      await s.typeKeys(page, '(613)');
      await page.reload();
      await s.settled(page);
      await assertShowsImage(page, 'MainMenuScreen', { column: 33, row: 19 });
      const lines = s.golden('order_form.golden').toString('latin1').split('\r\n');
      const kept = Buffer.from(lines.slice(0, 3).map((line) => line + '\r\n').join(''), 'latin1');
      assert.deepEqual(await s.downloadFile(page, visitor, 'QUELM_O.$$$'), kept);
    });
  });

  // Code page 437 shows ←, ☺, ◘ and ♪ at the codes of Esc, Ctrl-A, Backspace
  // and Enter; typed, they are no editing keys but nothing at all.
  test('a character shown at a control code is typed as nothing', async () => {
    await asVisitor(async (page, visitor) => {
      await s.typeKeys(page, 'o');
      await s.typeKeys(page, 'ab\u2190\u263acd\u25d8\u266aef\r');
      const next = s.formInputs('kOrderInputs')[1].question;
      assert.equal((await s.rowText(page, 16)).slice(34, 34 + next.length), next);
      await page.reload();
      await s.settled(page);
      assert.deepEqual(await s.downloadFile(page, visitor, 'QUELM_O.$$$'),
        Buffer.from('Alias: abcdef\r\n', 'latin1'));
    });
  });
});

describe("the browser's storage", () => {
  // The first lines of a golden form file, as the file holds them.
  function firstLines(name, count) {
    const lines = s.golden(name).toString('latin1').split('\r\n');
    return Buffer.from(lines.slice(0, count).map((line) => line + '\r\n').join(''), 'latin1');
  }

  // Answers the question, then waits for the program's end instead of its next question.
  async function answerToTheEnd(page, input) {
    const keys = s.splitKeys(input.keys);
    await s.typeKeys(page, keys.slice(0, -1).join(''));
    await s.pressKey(page, keys.at(-1));
    return s.ended(page);
  }

  // The message stands where the answer's line end left the cursor, as in the terminal.
  async function assertRuntimeError(page, code) {
    assert.match(await s.rowText(page, 17),
      new RegExp(`^Runtime error ${code} at [0-9A-F]{4}:[0-9A-F]{4}\\.`));
    assert.deepEqual((await s.readScreen(page)).cursor, { column: 0, row: 17 });
    assert.match(await s.rowText(page, 14), /Please enter you Alias\./);
  }

  test('full: a new form stops with runtime error 101, and a reload finds the finished form',
    async () => {
      const finished = s.golden('application_form.golden');
      await asVisitor(async (page, visitor) => {
        await s.storeFile(page, 'QUELM_A.$$$', finished);
        await page.reload();
        await s.settled(page);
        await s.fillStorage(page);
        await s.typeKeys(page, 'a');
        assert.equal(await answerToTheEnd(page, s.formInputs('kApplicationInputs')[0]), 101);
        await assertRuntimeError(page, 101);
        const note = await s.storageNote(page);
        assert.match(note ?? '', /full/);
        assert.match(note ?? '', /QUELM_A\.\$\$\$ and QUELM_A\.BAK are only in the download/);
        // The answer given is in the download, the finished form in its backup.
        assert.deepEqual(await s.downloadFile(page, visitor, 'QUELM_A.$$$'),
          firstLines('application_form.golden', 1));
        assert.deepEqual(await s.downloadFile(page, visitor, 'QUELM_A.BAK'), finished);
        // The page asks before it goes; the finished form was never replaced.
        const asked = new Promise((resolve) => page.once('dialog', async (dialog) => {
          resolve(dialog.type());
          await dialog.accept();
        }));
        await page.reload();
        assert.equal(await asked, 'beforeunload');
        await s.settled(page);
        assert.deepEqual(await s.downloadFile(page, visitor, 'QUELM_A.$$$'), finished);
      });
    });

  // How other browsers report a storage that takes nothing more, or fails.
  const kFailures = [
    { browser: 'Firefox before 61', name: 'NS_ERROR_DOM_QUOTA_REACHED', code: 1014,
      exitCode: 101, note: /full/ },
    { browser: 'any, failing otherwise', name: 'UnknownError', code: 0, exitCode: 162,
      note: /did not store/ },
  ];
  for (const failure of kFailures) {
    test(`${failure.browser}: ${failure.name} stops with runtime error ${failure.exitCode}`,
      async () => {
        const failingStorage = `Storage.prototype.setItem = function () {
          const error = new DOMException('not stored', ${JSON.stringify(failure.name)});
          Object.defineProperty(error, 'code', { value: ${failure.code} });
          throw error;
        };`;
        await asVisitor(async (page, visitor) => {
          await s.typeKeys(page, 'o');
          const exitCode = await answerToTheEnd(page, s.formInputs('kOrderInputs')[0]);
          assert.equal(exitCode, failure.exitCode);
          await assertRuntimeError(page, failure.exitCode);
          const note = await s.storageNote(page);
          assert.match(note ?? '', failure.note);
          assert.match(note ?? '', /QUELM_O\.\$\$\$ is only in the download/);
          assert.deepEqual(await s.downloadFile(page, visitor, 'QUELM_O.$$$'),
            firstLines('order_form.golden', 1));
        }, site.url, failingStorage);
      });
  }

  // Tab B is opened, an application finished in tab A, then one answer of a
  // new application typed in B: A's application must stay in the storage.
  describe('two tabs', () => {
    async function twoTabs(body, init = null) {
      const visitor = await s.newVisitor(chromium.browser);
      try {
        const first = await s.openPage(visitor.context, site.url, init);
        const second = await visitor.context.newPage();
        second.on('pageerror', (error) => console.error('page error:', error));
        if (init !== null) await second.evaluateOnNewDocument(init);
        await second.goto(site.url);
        await body(first, second, visitor);
      } finally {
        await visitor.close();
      }
    }

    test('the second waits until the first is closed, then keeps its application as the backup',
      async () => {
        await twoTabs(async (first, second) => {
          await second.waitForFunction(() => !document.getElementById('tab-note').hidden);
          assert.match(await s.tabNote(second) ?? '', /another tab or window/);
          await finishForm(first, kApplication);
          // Keys typed while it waits are nobody's.
          await s.pressKey(second, 'a');
          assert.equal(await second.evaluate(() => window.quelm.state.running), false);
          await first.close();
          await s.settled(second);
          assert.equal(await s.tabNote(second), null);
          await assertShowsImage(second, 'MainMenuScreen', { column: 33, row: 19 });
          await s.typeKeys(second, 'a');
          await answer(second, s.formInputs('kApplicationInputs')[0]);
          assert.deepEqual(await s.storedFile(second, 'QUELM_A.$$$'),
            firstLines('application_form.golden', 1));
          assert.deepEqual(await s.storedFile(second, 'QUELM_A.BAK'),
            s.golden('application_form.golden'));
        });
      });

    test('without Web Locks both run, and the second stores nothing over the first',
      async () => {
        const noLocks = 'delete Navigator.prototype.locks;';
        await twoTabs(async (first, second, visitor) => {
          await s.settled(second);
          await finishForm(first, kApplication);
          await s.typeKeys(second, 'a');
          const exitCode = await answerToTheEnd(second, s.formInputs('kApplicationInputs')[0]);
          assert.equal(exitCode, 162);
          await assertRuntimeError(second, 162);
          const note = await s.storageNote(second);
          assert.match(note ?? '', /Another tab or window/);
          assert.match(note ?? '', /QUELM_A\.\$\$\$ is only in the download/);
          assert.deepEqual(await s.downloadFile(second, visitor, 'QUELM_A.$$$'),
            firstLines('application_form.golden', 1));
          assert.deepEqual(await s.storedFile(first, 'QUELM_A.$$$'),
            s.golden('application_form.golden'));
          assert.equal(await s.storedFile(first, 'QUELM_A.BAK'), null);
        }, noLocks);
      });
  });

  test('refused: the program runs, and the page says that answers can only be downloaded',
    async () => {
      const refusedStorage = `Object.defineProperty(window, 'localStorage', {
        get() { throw new DOMException('Access is denied for this document.', 'SecurityError'); },
      });`;
      await asVisitor(async (page, visitor) => {
        await assertShowsImage(page, 'MainMenuScreen', { column: 33, row: 19 });
        assert.match(await s.storageNote(page) ?? '', /can only be downloaded/);
        await s.typeKeys(page, 'o');
        for (const input of s.formInputs('kOrderInputs').slice(0, 2)) await answer(page, input);
        assert.deepEqual(await s.downloadFile(page, visitor, 'QUELM_O.$$$'),
          firstLines('order_form.golden', 2));
        assert.match(await s.storageNote(page) ?? '', /can only be downloaded/);
      }, site.url, refusedStorage);
    });
});

describe('pictures', () => {
  const kArt = 'en_test.ans';  // blink on every colour pair, control bytes as glyphs

  test('a reference picture draws as the DOS driver draws it, then the pause', async () => {
    const art = path.join(s.fixturesRoot(), 'ansi', kArt);
    const reference = fs.readFileSync(art.replace(/\.ans$/i, '.page'));
    const server = await s.startServer({ '/pictures/pic-01.ans': art });
    try {
      await asVisitor(async (page) => {
        await s.typeKeys(page, 'va');
        const screen = await s.readScreen(page);
        // "Press ENTER to continue" stands at columns 3-25 of the last row.
        const pause = (column, row) => row === 24 && column >= 2 && column < 25;
        assert.deepEqual(s.pageDifferences(screen, reference.subarray(0, 4000), pause), []);
        assert.equal(screen.rows[24].slice(2, 25).map((c) => c.ch).join(''),
          'Press ENTER to continue');
        assert.ok(screen.rows.flat().some((cell) => cell.blink), 'blinking cells');
        await s.typeKeys(page, '\r');
        await assertShowsImage(page, 'ViewerMenuScreen', { column: 46, row: 18 });
      }, server.url);
    } finally {
      server.server.close();
    }
  });

  test('a missing picture says "File not found - NAME" and pauses', async () => {
    const server = await s.startServer({ '/pictures/pic-02.ans': null });
    try {
      await asVisitor(async (page) => {
        await s.typeKeys(page, 'vb');
        const screen = await s.readScreen(page);
        const message = 'File not found - pic-02.ans';
        // The message stands where the viewer's cursor was, behind "Select Screen: [".
        const written = (column, row) =>
          (row === 18 && column >= 46 && column < 46 + message.length) ||
          (row === 24 && column >= 2 && column < 25);
        assert.deepEqual(s.pageDifferences(screen, s.screenImage('ViewerMenuScreen'), written), []);
        const text = (row, from, length) =>
          screen.rows[row].slice(from, from + length).map((c) => c.ch).join('');
        assert.equal(text(18, 46, message.length), message);
        assert.equal(text(24, 2, 23), 'Press ENTER to continue');
      }, server.url);
    } finally {
      server.server.close();
    }
  });
});

describe('Ctrl-Break while a picture is on its way', () => {
  const kStops = [
    { name: 'the Pause/Break key', press: (page) => page.keyboard.press('Pause') },
    { name: 'Ctrl-\\', press: (page) => s.pressKey(page, '\x1c') },
  ];
  for (const stop of kStops) {
    test(`${stop.name} stops the picture, not the program`, async () => {
      const slow = { file: path.join(s.siteRoot, 'pictures/pic-01.ans'), delayMs: 1500 };
      const server = await s.startServer({ '/pictures/pic-01.ans': slow });
      try {
        await asVisitor(async (page) => {
          await s.typeKeys(page, 'v');
          await s.pressKey(page, 'a');
          await stop.press(page);
          await s.settled(page);
          const pause = (column, row) => row === 24 && column >= 2 && column < 25;
          const screen = await s.readScreen(page);
          assert.deepEqual(
            s.pageDifferences(screen, s.screenImage('ViewerMenuScreen'), pause), []);
          assert.equal(screen.rows[24].slice(2, 25).map((c) => c.ch).join(''),
            'Press ENTER to continue');
          await s.typeKeys(page, '\r');
          await assertShowsImage(page, 'ViewerMenuScreen', { column: 46, row: 18 });
        }, server.url);
      } finally {
        server.server.close();
      }
    });
  }
});

describe('the end of a run', () => {
  const kStops = [
    { name: 'the Pause/Break key', keys: async (page) => page.keyboard.press('Pause') },
    { name: 'Ctrl-\\', keys: async (page) => s.pressKey(page, '\x1c') },
  ];
  for (const stop of kStops) {
    test(`${stop.name} acts as Ctrl-Break: ^C, exit code 255, the screen stays`, async () => {
      await asVisitor(async (page) => {
        await stop.keys(page);
        assert.equal(await s.ended(page), 255);
        const screen = await s.readScreen(page);
        const menu = s.screenImage('MainMenuScreen');
        const caret = (column, row) => row === 19 && (column === 33 || column === 34);
        assert.deepEqual(s.pageDifferences(screen, menu, caret), []);
        assert.equal(screen.rows[19][33].ch + screen.rows[19][34].ch, '^C');
        assert.deepEqual(screen.cursor, { column: 0, row: 20 });
      });
    });
  }

  test('Q ends with the exit screen, and the page starts a new run on request', async () => {
    await asVisitor(async (page) => {
      await s.pressKey(page, 'q');
      assert.equal(await s.ended(page), 0);
      assert.match(await s.rowText(page, 23), /^ {2}Exiting\.\.\./);
      assert.equal(await page.$eval('#ended', (element) => element.hidden), false);
      await page.click('#restart');
      await s.settled(page);
      await assertShowsImage(page, 'MainMenuScreen', { column: 33, row: 19 });
      await s.typeKeys(page, 'd');
      await assertShowsImage(page, 'NetworkInfoScreen', { column: 27, row: 22 });
    });
  });
});
