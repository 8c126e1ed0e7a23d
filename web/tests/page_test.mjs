// SPDX-License-Identifier: MIT
// The page's tests: drive the built page in headless Chromium through its element ids and compare every
// label and error box text after every keystroke and click with the native build (web_reference runs the
// same events through the same glue on the x87 build), and every downloaded results file byte for byte
// with the native console program's.
//
// Usage: node page_test.mjs PAGE WEB_REFERENCE GRIDINTERP_CLI CASES_FOLDER SAMPLES_FOLDER
// (CASES_FOLDER: written by make_cases.py --big). Exit status 0 when every check passed.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chooseFile, eventCount, labelTexts, launch, openPage, outputToFile, settle, waitForFile } from "./driver.mjs";

// The programs are run from scratch folders: their paths are made absolute first.
const [pagePath, referenceProgram, cliProgram, cases, samples] = process.argv.slice(2).map((a) => path.resolve(a));
if (!samples) {
  console.error("usage: node page_test.mjs PAGE WEB_REFERENCE GRIDINTERP_CLI CASES_FOLDER SAMPLES_FOLDER");
  process.exit(2);
}

let failures = 0;
let checks = 0;
function check(ok, what) {
  checks++;
  if (!ok) {
    failures++;
    if (failures <= 40) console.log("FAIL: " + what);
  }
}

// The folder the reference reads and writes its files in: the page's in-memory folder on the native side.
const work = fs.mkdtempSync(path.join(os.tmpdir(), "gridinterp-web-test-"));
const downloads = path.join(work, "downloads");
fs.mkdirSync(downloads);
function stage(file, name = path.basename(file)) {
  fs.copyFileSync(file, path.join(work, name));
  return path.join(work, name);
}

// One scenario: the page's events and, in the same order, the reference's script lines.
class Scenario {
  constructor(name, page) {
    this.name = name;
    this.page = page;
    this.script = [];
    this.states = [];
  }
  async record(line, error) {
    this.script.push(line);
    this.states.push({ labels: await labelTexts(this.page), error });
  }
  async grid(file, how = "dialog") {
    const name = path.basename(file);
    stage(file);
    let error;
    if (how === "dialog") {
      error = await chooseFile(this.page, "Button1", file);
    } else {
      const before = await eventCount(this.page);
      await (await this.page.$("#OpenDialog1")).uploadFile(file);
      error = await settle(this.page, before + 1, 300000);
    }
    await this.record(`grid\t${name}`, error);
  }
  // Open a geoid model, the file chosen in the page's own file input.
  async model(file) {
    stage(file);
    const before = await eventCount(this.page);
    await (await this.page.$("#OpenModel")).uploadFile(file);
    await this.record(`model\t${path.basename(file)}`, await settle(this.page, before + 1, 300000));
  }
  // A file dropped on the page: loaded as the grid, or opened as a model (verb).
  async drop(file, verb = "grid") {
    const name = path.basename(file);
    stage(file);
    const before = await eventCount(this.page);
    await this.page.evaluate(
      (latin1, fileName) => {
        // The file's bytes, one to a character of the text handed over.
        const bytes = Uint8Array.from(latin1, (c) => c.charCodeAt(0));
        const data = new DataTransfer();
        data.items.add(new File([bytes], fileName));
        document.getElementById("Label9").dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));
      },
      fs.readFileSync(file, "latin1"),
      name,
    );
    await this.record(`${verb}\t${name}`, await settle(this.page, before + 1));
  }
  async cancel(dialog, verb) {
    const before = await eventCount(this.page);
    await this.page.evaluate((id) => document.getElementById(id).dispatchEvent(new Event("cancel")), dialog);
    await this.record(verb, await settle(this.page, before + 1));
  }
  async points(file) {
    stage(file);
    await this.record(`points\t${path.basename(file)}`, await chooseFile(this.page, "Button2", file));
  }
  async output(name) {
    const { error, file } = await outputToFile(this.page, name, downloads);
    await this.record(`output\t${name}`, error);
    return { error, file };
  }
  // Typing: each key that changes the field's text is one event.
  async key(field, key) {
    const id = "#Edit" + field;
    const before = await eventCount(this.page);
    const old = await this.page.$eval(id, (e) => e.value);
    await this.page.focus(id);
    await this.page.keyboard.press("End");
    await this.page.keyboard.press(key);
    const text = await this.page.$eval(id, (e) => e.value);
    const expected = key === "Backspace" ? old.slice(0, -1) : old + key;
    check(text === expected, `${this.name}: Edit${field} reads '${text}' after '${key}', not '${expected}'`);
    if (text === old) return;
    await this.record(`field\t${field}\t${text}`, await settle(this.page, before + 1));
  }
  async type(field, keys) {
    for (const key of keys) await this.key(field, key);
  }
  // A whole field's text at once (a paste): one event.
  async paste(field, text) {
    const before = await eventCount(this.page);
    await this.page.$eval(
      "#Edit" + field,
      (e, value) => {
        e.value = value;
        e.dispatchEvent(new Event("input", { bubbles: true }));
      },
      text,
    );
    await this.record(`field\t${field}\t${text}`, await settle(this.page, before + 1));
  }
  // Runs the reference on the script and compares state after state.
  compare() {
    const out = execFileSync(referenceProgram, [work], { input: this.script.join("\n") + "\n", maxBuffer: 1 << 30 }).toString("utf8");
    const expected = [];
    for (const line of out.split("\n")) {
      if (line.startsWith("event ")) expected.push({ labels: [], error: null });
      else if (line.startsWith("Label")) expected[expected.length - 1].labels.push(line.slice(line.indexOf("\t") + 1));
      else if (line.startsWith("error\t")) expected[expected.length - 1].error = line.slice(6);
    }
    check(expected.length === this.states.length, `${this.name}: ${this.states.length} events on the page, ${expected.length} in the reference`);
    let differing = 0;
    for (let k = 0; k < Math.min(expected.length, this.states.length); k++) {
      const got = this.states[k];
      const want = expected[k];
      for (let n = 0; n < 20; n++) {
        if (got.labels[n] !== want.labels[n]) {
          differing++;
          check(false, `${this.name}: after '${this.script[k]}' Label${n + 1} shows '${got.labels[n]}', the desktop '${want.labels[n]}'`);
        }
      }
      if (got.error !== want.error) {
        differing++;
        check(false, `${this.name}: after '${this.script[k]}' the error box shows ${JSON.stringify(got.error)}, the desktop ${JSON.stringify(want.error)}`);
      }
    }
    checks += this.states.length;
    console.log(`${this.name}: ${this.states.length} events, ${differing} differences`);
  }
}

// Every page closes with no script error and no error in its console, from its load on.
async function closePage(name, page, errors) {
  check(errors.length === 0, `${name}: errors in the console: ` + errors.join(" | "));
  await page.close();
}

function cliOutput(args, name) {
  execFileSync(cliProgram, args, { cwd: work, stdio: ["ignore", "ignore", "pipe"] });
  return fs.readFileSync(path.join(work, name));
}

const { browser, close } = await launch();
try {
  // 1. The sample grid, typed key by key; the sample points written out.
  {
    const { page, requests, errors } = await openPage(browser, pagePath, downloads);
    const s = new Scenario("samples", page);
    await s.cancel("OpenDialog1", "grid");
    await s.grid(path.join(samples, "grid.txt"));
    await s.type(1, ["1", "4"]);
    await s.type(3, ["3", "0"]);
    await s.type(5, ["0"]);
    await s.type(2, ["1", "2", "1"]);
    await s.type(4, ["0"]);
    await s.type(6, ["0", ".", "5", "Backspace", "Backspace", "Backspace"]);
    await s.type(5, ["Backspace", "-", "1", "2", ".", "2", "5"]);
    await s.type(1, ["Backspace", "Backspace", "-", "1", "5", "e", "1", "Backspace", "Backspace", "Backspace", "Backspace"]);
    await s.type(3, ["Backspace", "Backspace", "9", "9", "9", "9", "9", "9"]);
    await s.type(2, ["e", "9", "9", "9", "Backspace", "Backspace", "Backspace", "Backspace"]);
    await s.type(1, ["1", "4", "Backspace", "5"]);
    await s.cancel("OpenDialog2", "points");
    await s.points(path.join(samples, "points.txt"));
    const { file } = await s.output("results.txt");
    s.compare();
    const got = await waitForFile(file);
    check(got.equals(fs.readFileSync(path.join(work, "results.txt"))), "samples: the downloaded results differ from the desktop's");
    check(got.equals(cliOutput(["--grid", "grid.txt", "--points", "points.txt", "--output", "cli.txt"], "cli.txt")),
      "samples: the downloaded results differ from gridinterp-cli's");
    check(got.length > 0, "samples: the results file is empty");

    // Tab order: the three buttons, then the fields alternating between the rows.
    await page.focus("#Button1");
    const order = ["Button1"];
    for (let k = 0; k < 8; k++) {
      await page.keyboard.press("Tab");
      order.push(await page.evaluate(() => document.activeElement.id));
    }
    check(order.join(" ") === "Button1 Button2 Button3 Edit1 Edit2 Edit3 Edit4 Edit5 Edit6", "Tab order: " + order.join(" "));
    // Every control has a name for screen readers.
    const unnamed = await page.evaluate(() =>
      [...document.querySelectorAll("button, input")].filter((e) => !(e.getAttribute("aria-label") || e.labels?.length || e.textContent.trim())).map((e) => e.id));
    check(unnamed.length === 0, "controls without a name: " + unnamed.join(" "));
    // On a phone-sized screen every control stays on the screen.
    await page.setViewport({ width: 390, height: 844 });
    await new Promise((resolve) => setTimeout(resolve, 200));
    const outside = await page.evaluate(() =>
      [...document.querySelectorAll("#Form1 > button, #Form1 > input:not([hidden]), #Form1 > .label")]
        .filter((e) => {
          const r = e.getBoundingClientRect();
          return r.left < 0 || r.right > document.documentElement.clientWidth + 0.5 || r.width === 0;
        })
        .map((e) => e.id));
    check(outside.length === 0, "controls off a 390 px wide screen: " + outside.join(" "));
    check(requests.length === 0, "network requests: " + requests.join(" "));
    await closePage(s.name, page, errors);
  }

  // 2. A random grid whose positions hit single-precision ties: positions pasted field by field, its
  // points written out, and the grid itself refused as the results file.
  {
    const { page, errors } = await openPage(browser, pagePath, downloads);
    const s = new Scenario("ties", page);
    await s.grid(path.join(cases, "tie.grid"), "input");
    const order = [1, 3, 5, 2, 4, 6];
    for (const line of fs.readFileSync(path.join(cases, "tie.positions"), "utf8").split("\n").filter((l) => l)) {
      const texts = line.split("\t");
      for (let k = 0; k < 6; k++) await s.paste(order[k], texts[k]);
    }
    await s.points(path.join(cases, "tie.points"));
    const { file } = await s.output("tie-results.txt");
    const refused = await s.output("tie.grid");
    check(refused.error !== null, "ties: the grid file as results file shows no error box");
    s.compare();
    const got = await waitForFile(file);
    check(got.equals(fs.readFileSync(path.join(work, "tie-results.txt"))), "ties: the downloaded results differ from the desktop's");
    check(got.equals(cliOutput(["--grid", "tie.grid", "--points", "tie.points", "--output", "cli.txt"], "cli.txt")),
      "ties: the downloaded results differ from gridinterp-cli's");
    await closePage(s.name, page, errors);
  }

  // 3. Bad grids: one whose header overflows shows the error box, one that is no grid says so.
  {
    const { page, errors } = await openPage(browser, pagePath, downloads);
    const s = new Scenario("bad grids", page);
    await s.grid(path.join(cases, "bad.grid"));
    check(s.states[0].error !== null, "bad grid: no error box");
    await s.grid(path.join(cases, "notgrid.grid"));
    await s.grid(path.join(samples, "grid.txt"));
    await s.paste(1, "15");
    await s.grid(path.join(cases, "bad.grid"));
    await s.paste(2, "121");
    await s.drop(path.join(samples, "grid.txt"));
    await s.paste(3, "30");
    s.compare();
    await closePage(s.name, page, errors);
  }

  // 4. A grid of 3000 x 3000 nodes.
  {
    const { page, errors } = await openPage(browser, pagePath, downloads);
    const s = new Scenario("3000 x 3000", page);
    await s.grid(path.join(cases, "big.grid"), "input");
    await s.paste(1, "25");
    await s.paste(2, "115.123");
    await s.paste(3, "59");
    await s.paste(6, "59.99");
    s.compare();
    const cli = execFileSync(cliProgram, ["--grid", "big.grid", "--position", "25", "59", "", "115.123", "", "59.99"], { cwd: work }).toString("latin1");
    check(s.states[s.states.length - 1].labels[14] === cli.replace(/\n$/, ""), `3000 x 3000: Label15 '${s.states[s.states.length - 1].labels[14]}', gridinterp-cli '${cli.trim()}'`);
    await closePage(s.name, page, errors);
  }

  // 5. A phone: the same events as on the desktop, on a layout of its own. At each of these screens
  // every button and field (the dialogs' too) is at least 44 x 44 CSS pixels, the fields and the Geoid Value
  // show at least 16 px text, nothing runs off the screen's width, and the controls come on the screen in
  // their Tab order: each one under the one before, or beside it on its right.
  {
    const tabOrder = ["Button1", "Button2", "Button3", "Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6"];
    const screens = [
      { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
      { width: 320, height: 568, deviceScaleFactor: 2, isMobile: true, hasTouch: true },
      { width: 599, height: 900 },
    ];
    // Each control's box, its font size, and the widest box on the page.
    const measure = (page, ids) =>
      page.evaluate((ids) => {
        const boxes = {};
        for (const id of ids) {
          const e = document.getElementById(id);
          const r = e.getBoundingClientRect();
          boxes[id] = { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height, font: parseFloat(getComputedStyle(e).fontSize) };
        }
        const width = document.documentElement.clientWidth;
        const over = [...document.querySelectorAll("body *")].filter((e) => {
          const r = e.getBoundingClientRect();
          return r.width > 0 && (r.left < -0.5 || r.right > width + 0.5);
        });
        return { boxes, width, scrollWidth: document.documentElement.scrollWidth, over: over.map((e) => e.id || e.className || e.tagName) };
      }, ids);
    for (const screen of screens) {
      const at = `phone ${screen.width} x ${screen.height}`;
      const { page, errors } = await openPage(browser, pagePath, downloads, screen);
      const s = new Scenario(at, page);
      await s.grid(path.join(samples, "grid.txt"));
      await s.type(1, ["1", "4"]);
      await s.type(3, ["3", "0"]);
      await s.type(2, ["1", "2", "1"]);
      await s.type(6, ["4", "5", "."]);
      await s.points(path.join(samples, "points.txt"));
      // A long name wraps rather than widening the page.
      const long = path.join(work, "long", "a-grid-file-whose-name-runs-far-past-the-width-of-any-phone.txt");
      fs.mkdirSync(path.dirname(long), { recursive: true });
      fs.copyFileSync(path.join(samples, "grid.txt"), long);
      await s.grid(long, "input");

      const { boxes, width, scrollWidth, over } = await measure(page, [...tabOrder, "Label15"]);
      for (const id of tabOrder)
        check(boxes[id].width >= 44 && boxes[id].height >= 44, `${at}: ${id} is ${boxes[id].width} x ${boxes[id].height} CSS px`);
      for (const id of ["Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6", "Label15"])
        check(boxes[id].font >= 16, `${at}: ${id}'s text is ${boxes[id].font} px`);
      check(scrollWidth <= width, `${at}: the page is ${scrollWidth} px wide on a screen of ${width}`);
      check(over.length === 0, `${at}: off the screen's width: ${over.join(" ")}`);
      for (let k = 1; k < tabOrder.length; k++) {
        const a = boxes[tabOrder[k - 1]];
        const b = boxes[tabOrder[k]];
        const under = b.top >= a.bottom - 0.5;
        const beside = Math.abs(b.top - a.top) < 0.5 && b.left >= a.right - 0.5;
        check(under || beside, `${at}: ${tabOrder[k]} is neither under nor right of ${tabOrder[k - 1]}`);
      }
      await page.focus("#Button1");
      const order = ["Button1"];
      for (let k = 1; k < tabOrder.length; k++) {
        await page.keyboard.press("Tab");
        order.push(await page.evaluate(() => document.activeElement.id));
      }
      check(order.join(" ") === tabOrder.join(" "), `${at}: Tab order ${order.join(" ")}`);

      // The dialogs: Output to file's, answered by Cancel, and the error box, shown as the page shows it.
      await page.click("#Button3");
      await page.waitForSelector("#SaveDialog1[open]");
      const saving = await measure(page, ["SaveDialog1-name", "SaveDialog1-ok", "SaveDialog1-cancel"]);
      const before = await eventCount(page);
      await page.click("#SaveDialog1-cancel");
      await s.record("output", await settle(page, before + 1));
      await page.evaluate(() => document.getElementById("ErrorBox").showModal());
      const box = await measure(page, ["ErrorBox-ok"]);
      await page.evaluate(() => document.getElementById("ErrorBox").close());
      for (const [id, r] of Object.entries({ ...saving.boxes, ...box.boxes }))
        check(r.width >= 44 && r.height >= 44 && r.font >= 16, `${at}: ${id} is ${r.width} x ${r.height} CSS px, ${r.font} px text`);
      check(saving.over.length === 0 && box.over.length === 0, `${at}: dialogs off the screen's width: ${saving.over.join(" ")} ${box.over.join(" ")}`);
      s.compare();
      await closePage(s.name, page, errors);
    }
  }

  // 6. Geoid models, opened in the page's own control: a globe (the seam and the poles), an NTv2 file of
  // two sub-grids, a grid file and a file that is none opened as models, a grid after them, and a model of
  // EGM2008-1's size (466 MB), of which the engine holds only the slices it asked for.
  {
    const { page, errors } = await openPage(browser, pagePath, downloads);
    const s = new Scenario("models", page);
    const label = await page.$eval("label[for=OpenModel]", (e) => e.textContent);
    check(label === "Open a geoid model\u2026", `models: OpenModel is labelled '${label}'`);
    const typed = async (positions) => {
      for (const texts of positions) for (let k = 0; k < 6; k++) await s.paste([1, 3, 5, 2, 4, 6][k], texts[k]);
    };
    const valueIs = (model, texts) => {
      const cli = execFileSync(cliProgram, ["--model", model, "--position", ...texts], { cwd: work }).toString("latin1");
      const shown = s.states[s.states.length - 1].labels[14];
      check(shown === cli.replace(/\n$/, ""), `models: ${model} at ${texts.join(" ")}: Label15 '${shown}', gridinterp-cli '${cli.trim()}'`);
    };
    await s.model(path.join(cases, "world.pgm"));
    const globe = [
      ["51", "28", "40", "359", "59", "54.7"],
      ["0", "0", "0", "-180", "0", "0"],
      ["89", "59", "59", "17", "0", "0"],
      ["-90", "0", "0", "123", "0", "0"],
      ["-33", "52", "10.5", "151", "12", "30"],
    ];
    await typed(globe);
    valueIs("world.pgm", globe[globe.length - 1]);
    await s.points(path.join(cases, "world.points"));
    const { file } = await s.output("world-results.txt");
    const got = await waitForFile(file);
    check(got.equals(cliOutput(["--model", "world.pgm", "--points", "world.points", "--output", "cli.txt"], "cli.txt")),
      "models: the downloaded results of world.pgm differ from gridinterp-cli's");
    await s.model(path.join(cases, "two.gsb"));
    const fine = [["25", "30", "0", "117", "15", "0"], ["21", "0", "0", "111", "0", "0"]];
    await typed(fine);
    valueIs("two.gsb", fine[fine.length - 1]);
    await s.model(path.join(cases, "tie.grid"));
    await s.paste(6, "1");
    await s.model(path.join(cases, "notgrid.grid"));
    check(s.states[s.states.length - 1].error !== null, "models: a file that is no model shows no error box");
    await s.paste(1, "2");
    await s.grid(path.join(samples, "grid.txt"));
    await typed([["14", "30", "0", "121", "0", "0.5"]]);
    await s.drop(path.join(cases, "two.gsb"), "model");
    await s.paste(6, "2");
    await s.model(path.join(cases, "huge.pgm"));
    const far = [["47", "22", "0", "8", "32", "0"], ["-77", "50", "0", "166", "40", "0"]];
    await typed(far);
    valueIs("huge.pgm", far[far.length - 1]);
    const held = await page.evaluate(() => ({ engine: window.gridInterpolation.engineBytes, model: window.gridInterpolation.modelBytesHeld }));
    check(held.engine < 128 * 1048576 && held.model < 1048576, `models: the engine holds ${held.model} bytes of the 466 MB model in ${held.engine} bytes of memory`);

    // A model whose file cannot be read past its first 64 KiB (removed from the disk once chosen): the
    // open ends with the error box naming it, and the grid stays the model before it, with its own bytes:
    // the event is not the reference's, and every label after it is.
    await page.evaluate(() => {
      const slice = Blob.prototype.slice;
      Blob.prototype.slice = function (start, end) {
        if (this.name !== "late.gsb" || !(start > 0)) return slice.call(this, start, end);
        return { arrayBuffer: () => Promise.reject(new DOMException("A requested file or directory could not be found.", "NotFoundError")) };
      };
    });
    const before = await eventCount(page);
    await (await page.$("#OpenModel")).uploadFile(path.join(cases, "late.gsb"));
    const refused = await settle(page, before + 1);
    check(refused !== null && refused.startsWith("late.gsb could not be read:"), `models: a model that cannot be read shows ${JSON.stringify(refused)}`);
    const away = ["-33", "0", "0", "151", "0", "0"];
    await typed([away]);
    valueIs("huge.pgm", away);
    s.compare();
    await closePage(s.name, page, errors);
  }

  // 7. A desktop screen: the window as it is, every control at the window's place and of its size.
  {
    const { page, errors } = await openPage(browser, pagePath, downloads, { width: 1024, height: 768 });
    const placed = await page.evaluate(() =>
      [...document.querySelectorAll("#Form1 [style]")].map((e) => {
        const r = e.getBoundingClientRect();
        return { id: e.id, left: r.left, top: r.top, width: r.width, height: r.height, style: e.style.cssText };
      }));
    const sizes = { Button1: [121, 33], Button2: [121, 33], Button3: [121, 33], Edit1: [57, 24], Edit2: [57, 24], Edit3: [41, 24], Edit4: [41, 24], Edit5: [65, 24], Edit6: [65, 24] };
    for (const e of placed) {
      const want = /left:\s*(-?\d+)px;\s*top:\s*(-?\d+)px/.exec(e.style);
      check(want && e.left === Number(want[1]) && e.top === Number(want[2]), `desktop: ${e.id} at ${e.left}, ${e.top}, not at ${e.style}`);
      if (sizes[e.id]) check(e.width === sizes[e.id][0] && e.height === sizes[e.id][1], `desktop: ${e.id} is ${e.width} x ${e.height}`);
    }
    check(placed.length === 31, `desktop: ${placed.length} controls placed, not 31`);
    await closePage("desktop", page, errors);
  }
} finally {
  await close();
  fs.rmSync(work, { recursive: true, force: true });
}
console.log(`page tests: ${checks} checks, ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
