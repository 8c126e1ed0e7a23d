// SPDX-License-Identifier: MIT
// Screenshots of the page, to look at: the sample grid loaded, a position typed and the sample points
// chosen, on a desktop screen (1024 x 768), on a phone (390 x 844 CSS pixels, drawn at 3 device pixels a
// CSS pixel as a phone does) and on a small phone (320 x 568 at 2). Writes desktop.png, phone.png,
// phone-small.png; on the phone Output to file's dialog (phone-save.png) and the error box of the grid
// chosen as the results file (phone-error.png); for the phones the whole page scrolled through at the end
// (phone-full.png, phone-small-full.png). All into OUTPUT_FOLDER; checks nothing (the tests do).
//
// Usage: node page_shots.mjs PAGE SAMPLES_FOLDER OUTPUT_FOLDER
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chooseFile, launch, openPage, settle, eventCount } from "./driver.mjs";

const [pagePath, samples, output] = process.argv.slice(2).map((a) => path.resolve(a));
if (!output) {
  console.error("usage: node page_shots.mjs PAGE SAMPLES_FOLDER OUTPUT_FOLDER");
  process.exit(2);
}
fs.mkdirSync(output, { recursive: true });
const downloads = fs.mkdtempSync(path.join(os.tmpdir(), "gridinterp-web-shots-"));

async function fill(page) {
  await chooseFile(page, "Button1", path.join(samples, "grid.txt"));
  for (const [field, text] of [
    [1, "14"],
    [3, "30"],
    [2, "121"],
  ]) {
    const before = await eventCount(page);
    await page.type("#Edit" + field, text);
    await settle(page, before + text.length);
  }
  await chooseFile(page, "Button2", path.join(samples, "points.txt"));
  await page.evaluate(() => document.activeElement.blur());
}

const { browser, close } = await launch();
try {
  for (const [name, viewport] of [
    ["desktop", { width: 1024, height: 768 }],
    ["phone", { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true }],
    ["phone-small", { width: 320, height: 568, deviceScaleFactor: 2, isMobile: true, hasTouch: true }],
  ]) {
    const { page } = await openPage(browser, pagePath, downloads, viewport);
    await fill(page);
    await page.screenshot({ path: path.join(output, name + ".png") });
    if (name === "phone") {
      // Output to file's dialog, the results written, then the grid refused as the results file.
      await page.click("#Button3");
      await page.waitForSelector("#SaveDialog1[open]");
      await page.screenshot({ path: path.join(output, name + "-save.png") });
      await page.keyboard.type("results.txt");
      await page.click("#SaveDialog1-ok");
      await page.waitForFunction(() => !document.getElementById("SaveDialog1").open && !document.body.dataset.busy);
      await page.click("#Button3");
      await page.waitForSelector("#SaveDialog1[open]");
      await page.keyboard.type("grid.txt");
      await page.click("#SaveDialog1-ok");
      await page.waitForSelector("#ErrorBox[open]");
      await page.screenshot({ path: path.join(output, name + "-error.png") });
      await page.click("#ErrorBox-ok");
      await page.waitForFunction(() => !document.body.dataset.busy);
      await page.evaluate(() => document.activeElement.blur());
    }
    if (name.startsWith("phone")) await page.screenshot({ path: path.join(output, name + "-full.png"), fullPage: true });
    await page.close();
  }
} finally {
  await close();
  fs.rmSync(downloads, { recursive: true, force: true });
}
console.log("screenshots in " + output);
