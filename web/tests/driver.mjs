// SPDX-License-Identifier: MIT
// Drives the page in Debian's headless Chromium: what the page's tests and its benchmark share.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";

export async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "gridinterp-web-profile-"));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--headless",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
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

// Opens the page from disk with downloads going to downloads, on a screen of viewport (puppeteer's 800 x 600
// when not given); resolves once it is ready for input. errors collects the script errors and every error
// the console shows (a refused request, a blocked fetch, console.error), from the first byte loaded on.
export async function openPage(browser, pagePath, downloads, viewport = null) {
  const page = await browser.newPage();
  if (viewport) await page.setViewport(viewport);
  const requests = [];
  page.on("request", (request) => {
    if (!request.url().startsWith("data:") && !request.url().startsWith("blob:") && !request.url().startsWith("file:"))
      requests.push(request.url());
  });
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  page.on("console", (message) => {
    // A refused data: URL can run to half a megabyte: its start says enough.
    const text = message.text();
    if (message.type() === "error") errors.push("console: " + (text.length > 300 ? text.slice(0, 300) + "..." : text));
  });
  const session = await page.createCDPSession();
  await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads, eventsEnabled: true });
  await page.goto(pathToFileURL(pagePath).href);
  await page.waitForSelector("body[data-ready]", { timeout: 60000 });
  return { page, requests, errors };
}

export async function eventCount(page) {
  return page.evaluate(() => window.gridInterpolation.events);
}

// Waits until count events ran to their end; an error box that opens meanwhile is read and closed.
export async function settle(page, count, timeout = 120000) {
  let error = null;
  const deadline = Date.now() + timeout;
  for (;;) {
    const state = await page.evaluate(() => ({
      events: window.gridInterpolation.events,
      error: document.getElementById("ErrorBox").open ? document.getElementById("ErrorBox-text").textContent : null,
    }));
    if (state.error !== null) {
      error = state.error;
      await page.click("#ErrorBox-ok");
      continue;
    }
    if (state.events >= count) return error;
    if (Date.now() > deadline) throw new Error(`the page ran ${state.events} of ${count} events`);
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

export async function labelTexts(page) {
  return page.evaluate(() => {
    const texts = [];
    for (let n = 1; n <= 20; n++) texts.push(document.getElementById("Label" + n).textContent);
    return texts;
  });
}

// Picks file through the dialog behind button (Button1: OpenDialog1, Button2: OpenDialog2).
export async function chooseFile(page, button, file) {
  const before = await eventCount(page);
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click("#" + button)]);
  await chooser.accept([file]);
  return settle(page, before + 1);
}

// Output to file: the save dialog answered with name; resolves with the path of the downloaded file.
export async function outputToFile(page, name, downloads) {
  const before = await eventCount(page);
  const target = path.join(downloads, name);
  fs.rmSync(target, { force: true });
  await page.click("#Button3");
  await page.waitForSelector("#SaveDialog1[open]");
  // The dialog opens with its name field focused and "*.*" selected: typing replaces it.
  await page.keyboard.type(name);
  await page.click("#SaveDialog1-ok");
  const error = await settle(page, before + 1);
  return { error, file: target };
}

export async function waitForFile(file, timeout = 60000) {
  const deadline = Date.now() + timeout;
  while (!fs.existsSync(file) || fs.existsSync(file + ".crdownload")) {
    if (Date.now() > deadline) throw new Error(`no download ${file}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return fs.readFileSync(file);
}
