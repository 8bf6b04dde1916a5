// Measures the built page in headless Chromium: the folder's size, plain and
// gzipped, the time from the page's load to the main menu drawn, and a
// picture's draw time. With --screenshot FILE it also saves the page at the
// main menu.
//
//     node measure.mjs [--screenshot FILE]
//
// The times come from the page's own clock (performance.now()): from the start
// of navigation, or from the key typed, to the terminal's last drawing of the
// screen. They include the local server's replies, which are faster than a real
// site's; the sizes tell what a real link has to carry.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import * as s from './test/page_session.mjs';

const kRuns = 7;

function folderSizes(folder) {
  let plain = 0;
  let gzipped = 0;
  for (const entry of fs.readdirSync(folder, { withFileTypes: true, recursive: true })) {
    if (!entry.isFile()) continue;
    const bytes = fs.readFileSync(path.join(entry.parentPath ?? entry.path, entry.name));
    plain += bytes.length;
    gzipped += zlib.gzipSync(bytes, { level: 9 }).length;
  }
  return { plain, gzipped };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const screenshotAt = process.argv.indexOf('--screenshot');
const site = await s.startServer();
const chromium = await s.launchBrowser();
try {
  const loads = [];
  const firstPictures = [];
  const againPictures = [];
  for (let run = 0; run < kRuns; ++run) {
    const visitor = await s.newVisitor(chromium.browser);
    const page = await s.openPage(visitor.context, site.url);
    loads.push(await page.evaluate(() => window.quelm.state.lastRenderMs));
    await s.typeKeys(page, 'v');
    for (const times of [firstPictures, againPictures]) {
      await s.typeKeys(page, 'b');
      times.push(await page.evaluate(() => window.quelm.state.lastRenderMs - window.quelm.state.lastKeyMs));
      await s.typeKeys(page, '\r');
    }
    await visitor.close();
  }
  const sizes = folderSizes(s.siteRoot);
  const kib = (n) => (n / 1024).toFixed(0) + ' KiB';
  const ms = (n) => n.toFixed(0) + ' ms';
  console.log(`chromium: ${execFileSync(process.env.CHROMIUM ?? '/usr/bin/chromium', ['--version']).toString().trim()}`);
  console.log(`folder: ${kib(sizes.plain)}, gzipped file by file: ${kib(sizes.gzipped)}`);
  for (const name of ['quelm.wasm', 'quelm.js', 'xterm.js']) {
    const bytes = fs.readFileSync(path.join(s.siteRoot, name));
    console.log(`  ${name}: ${kib(bytes.length)}, gzipped ${kib(zlib.gzipSync(bytes, { level: 9 }).length)}`);
  }
  console.log(`page load to main menu drawn: median ${ms(median(loads))} of ${kRuns} (${loads.map(ms).join(', ')})`);
  console.log(`picture B, first view (fetched): median ${ms(median(firstPictures))}`);
  console.log(`picture B, seen again: median ${ms(median(againPictures))}`);

  if (screenshotAt > 0) {
    const visitor = await s.newVisitor(chromium.browser);
    const page = await s.openPage(visitor.context, site.url);
    const main = await page.$('main');
    const box = await main.boundingBox();
    await page.setViewport({ width: Math.ceil(box.width) + 32, height: Math.ceil(box.y + box.height) + 16 });
    await s.settled(page);
    await main.screenshot({ path: process.argv[screenshotAt + 1] });
    await visitor.close();
  }
} finally {
  await chromium.close();
  site.server.close();
}
