// SPDX-License-Identifier: MIT
// The page's figures in headless Chromium, beside the native build: page start to the first interactive
// frame, a 3000 x 3000 grid load, one keystroke to its value, a batch of 100,000 points, and a geoid model
// of EGM2008-1's size (466 MB) opened and its first value shown. Prints them; checks nothing (the tests do).
//
// Usage: node page_bench.mjs PAGE GRIDINTERP_CLI CASES_FOLDER (written by make_cases.py --big)
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { performance } from "node:perf_hooks";
import { eventCount, launch, openPage, outputToFile, settle, waitForFile } from "./driver.mjs";

const [pagePath, cliProgram, cases] = process.argv.slice(2).map((a) => path.resolve(a));
const downloads = fs.mkdtempSync(path.join(os.tmpdir(), "gridinterp-web-bench-"));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => value.toFixed(value < 10 ? 3 : 1).padStart(9) + " ms";
const times = (page) => page.evaluate(() => ({ event: window.gridInterpolation.lastEventMs, run: window.gridInterpolation.lastRunMs }));

function native(args) {
  const runs = [];
  for (let k = 0; k < 3; k++) {
    const start = performance.now();
    execFileSync(cliProgram, args, { cwd: cases, stdio: ["ignore", "ignore", "pipe"] });
    runs.push(performance.now() - start);
  }
  return median(runs);
}

async function upload(page, id, file) {
  const before = await eventCount(page);
  await (await page.$("#" + id)).uploadFile(file);
  await settle(page, before + 1, 600000);
  return times(page);
}

const { browser, close } = await launch();
try {
  const starts = [];
  for (let k = 0; k < 5; k++) {
    const { page } = await openPage(browser, pagePath, downloads);
    starts.push(await page.evaluate(() => window.gridInterpolationReady));
    await page.close();
  }
  const { page } = await openPage(browser, pagePath, downloads);
  const loads = [];
  for (let k = 0; k < 3; k++) loads.push(await upload(page, "OpenDialog1", path.join(cases, "big.grid")));
  const nativeLoad = native(["--grid", "big.grid"]);

  // Keystrokes on the 3000 x 3000 grid: the script time of each, and the time until the page shows it.
  const keys = [];
  const fields = ["#Edit1", "#Edit3", "#Edit5", "#Edit2", "#Edit4", "#Edit6"];
  const texts = ["25", "30", "12.5", "115", "45", "30.25"];
  for (let round = 0; round < 10; round++) {
    for (let f = 0; f < 6; f++) {
      await page.$eval(fields[f], (e) => (e.value = ""));
      await page.focus(fields[f]);
      for (const key of texts[f]) {
        const before = await eventCount(page);
        await page.keyboard.press(key);
        await settle(page, before + 1);
        keys.push(await times(page));
      }
    }
  }

  const points = await upload(page, "OpenDialog2", path.join(cases, "big.points"));
  const output = await outputToFile(page, "bench-results.txt", downloads);
  const batch = await times(page);
  await waitForFile(output.file);
  const nativeBatch = native(["--grid", "big.grid", "--points", "big.points", "--output", path.join(downloads, "native.txt")]);

  // The 466 MB model: opened, then a position pasted field by field, the field that completes it timed,
  // on a fresh page each time (nothing of the file read before).
  const models = [];
  const paste = async (target, id, text) => {
    const before = await eventCount(target);
    const start = performance.now();
    await target.$eval(id, (e, t) => {
      e.value = t;
      e.dispatchEvent(new Event("input", { bubbles: true }));
    }, text);
    await settle(target, before + 1);
    return performance.now() - start;
  };
  for (let k = 0; k < 3; k++) {
    const { page: fresh } = await openPage(browser, pagePath, downloads);
    const opened = await upload(fresh, "OpenModel", path.join(cases, "huge.pgm"));
    await paste(fresh, "#Edit1", "47");
    await paste(fresh, "#Edit3", "22");
    const shown = await paste(fresh, "#Edit2", "8");
    const first = await times(fresh);
    const value = await fresh.$eval("#Label15", (e) => e.textContent);
    const held = await fresh.evaluate(() => window.gridInterpolation.modelBytesHeld);
    models.push({ opened: opened.event, first: first.event, shown, held, value });
    await fresh.close();
  }
  const nativeModel = native(["--model", "huge.pgm", "--position", "47", "22", "", "8", "", ""]);

  console.log("The page in headless Chromium (median), beside the native gridinterp-cli (median of 3 runs):");
  console.log(`  page start to first interactive frame   ${ms(median(starts))}`);
  console.log(`  3000 x 3000 grid load (file read + load) ${ms(median(loads.map((t) => t.event)))}   engine ${ms(median(loads.map((t) => t.run)))}   native process ${ms(nativeLoad)}`);
  console.log(`  one keystroke to its value (script)      ${ms(median(keys.map((t) => t.run)))}   max ${ms(Math.max(...keys.map((t) => t.run)))}   event to value ${ms(median(keys.map((t) => t.event)))}`);
  console.log(`  100,000 points: Select point file        ${ms(points.run)}`);
  console.log(`  100,000 points: Output to file           ${ms(batch.run)}`);
  console.log(`  100,000 points: both, page               ${ms(points.run + batch.run)}   native process (grid load, points, output) ${ms(nativeBatch)}   minus its grid load ${ms(nativeBatch - nativeLoad)}`);
  console.log(`  466 MB model: Open a geoid model        ${ms(median(models.map((m) => m.opened)))}   first value (event to value) ${ms(median(models.map((m) => m.first)))}   both ${ms(median(models.map((m) => m.opened + m.first)))}   native process ${ms(nativeModel)}`);
  console.log(`    (the value ${models[0].value.trim()}, as the page's test checks; ${median(models.map((m) => m.held))} bytes of the file held, ${ms(median(models.map((m) => m.shown)))} from the paste to the value as puppeteer sees it)`);
  await page.close();
} finally {
  await close();
  fs.rmSync(downloads, { recursive: true, force: true });
}
