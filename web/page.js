// SPDX-License-Identifier: MIT
// The window's behaviour in the page. Every click and keystroke runs the window's command in the engine
// (WebAssembly, web/page_exports.cpp), one after another in the order they came; after each, the labels the
// command set are shown and, when it failed, the error box. Files never leave the page: a chosen or dropped
// file is read into the engine's in-memory file system under its own name, and a results file is read back
// from it and handed to the browser as a download.
"use strict";
(function () {
  const form = document.getElementById("Form1");
  const labels = [null];
  for (let n = 1; n <= 20; n++) labels.push(document.getElementById("Label" + n));
  const edits = [null];
  for (let n = 1; n <= 6; n++) edits.push(document.getElementById("Edit" + n));
  const openGrid = document.getElementById("OpenDialog1");
  const openPoints = document.getElementById("OpenDialog2");
  const saveDialog = document.getElementById("SaveDialog1");
  const saveName = document.getElementById("SaveDialog1-name");
  const errorBox = document.getElementById("ErrorBox");
  const errorText = document.getElementById("ErrorBox-text");

  let engine = null;
  // The events not yet run, in order; one runs at a time (a file is read before its command runs).
  let queue = Promise.resolve();
  let pending = 0;
  // For scripts and the page's tests: the count of events run to their end (the error box closed), and the
  // time the last one took from its DOM event, and inside the engine with the labels' update.
  const status = { events: 0, lastEventMs: 0, lastRunMs: 0 };
  window.gridInterpolation = status;
  function timed(run) {
    const start = performance.now();
    const result = run();
    status.lastRunMs = performance.now() - start;
    return result;
  }

  // Texts cross as UTF-16 code units, unit for unit.
  let textBuffer = 0;
  let textCapacity = 0;
  function putText(text) {
    if (text.length + 1 > textCapacity) {
      if (textBuffer) engine._free(textBuffer);
      textCapacity = Math.max(64, text.length + 1);
      textBuffer = engine._malloc(textCapacity * 2);
    }
    const units = engine.HEAPU16;
    const start = textBuffer >> 1;
    for (let k = 0; k < text.length; k++) units[start + k] = text.charCodeAt(k);
    return textBuffer;
  }
  function takenText() {
    const pointer = engine._web_text() >> 1;
    const length = engine._web_text_length();
    const units = engine.HEAPU16;
    let text = "";
    for (let k = 0; k < length; k += 8192)
      text += String.fromCharCode.apply(null, units.subarray(pointer + k, pointer + Math.min(length, k + 8192)));
    return text;
  }

  // The labels the last command set, then the error box if it failed.
  function showResults() {
    const changed = engine._web_changed_labels();
    for (let n = 1; n <= 20; n++) {
      if (changed & (1 << n)) {
        engine._web_take_label(n);
        labels[n].textContent = takenText();
      }
    }
    if (engine._web_take_error()) return showError(takenText());
    return null;
  }

  // The error box: modal until OK; the next event runs after it closes, as in the desktop window. Closed, it
  // gives the focus back to the control that had it, a field with its caret where it was (the focus the
  // browser restores by itself left a field taking no more keys).
  function showError(text) {
    errorText.textContent = text;
    const control = document.activeElement;
    const caret = control && control.tagName === "INPUT" ? [control.selectionStart, control.selectionEnd] : null;
    return new Promise((resolve) => {
      errorBox.addEventListener(
        "close",
        () => {
          if (control && control !== document.body && control.focus) {
            control.focus();
            if (caret) control.setSelectionRange(caret[0], caret[1]);
          }
          resolve();
        },
        { once: true },
      );
      errorBox.showModal();
      document.getElementById("ErrorBox-ok").focus();
    });
  }

  function enqueue(step, since = performance.now()) {
    pending++;
    document.body.dataset.busy = "1";
    queue = queue
      .then(step)
      .catch((error) => showError(String(error && error.message ? error.message : error)))
      .finally(() => {
        status.lastEventMs = performance.now() - since;
        status.events++;
        if (--pending === 0) delete document.body.dataset.busy;
      });
    return queue;
  }

  // A command with a dialog's answer: null when the dialog was cancelled.
  function runWithAnswer(command, name) {
    return timed(() => {
      if (name === null) engine[command](0, -1);
      else engine[command](putText(name), name.length);
      return showResults();
    });
  }

  async function storeFile(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    engine.FS.writeFile(file.name, bytes);
    return file.name;
  }

  function selectGrid(file) {
    const since = performance.now();
    return enqueue(async () => {
      const name = file ? await storeFile(file) : null;
      return runWithAnswer("_web_select_grid", name);
    }, since);
  }
  function selectPointFile(file) {
    const since = performance.now();
    return enqueue(async () => {
      const name = file ? await storeFile(file) : null;
      return runWithAnswer("_web_select_point_file", name);
    }, since);
  }

  // A keystroke runs at once when nothing is waiting, so that its value shows in the same frame.
  function fieldChanged(n) {
    const since = performance.now();
    const text = edits[n].value;
    const run = () =>
      timed(() => {
        engine._web_field_changed(n, putText(text), text.length);
        return showResults();
      });
    if (pending === 0) {
      const error = run();
      if (error) {
        enqueue(() => error, since);
      } else {
        status.lastEventMs = performance.now() - since;
        status.events++;
      }
    } else {
      enqueue(run, since);
    }
  }

  // Output to file: the save dialog asks for the name; the results are then downloaded under it.
  function askFileName() {
    return new Promise((resolve) => {
      saveDialog.returnValue = "";
      saveName.value = "*.*";
      saveDialog.addEventListener("close", () => resolve(saveDialog.returnValue === "ok" ? saveName.value : null), {
        once: true,
      });
      saveDialog.showModal();
      saveName.focus();
      saveName.select();
    });
  }
  function outputToFile() {
    return enqueue(async () => {
      const name = await askFileName();
      let ran = 0;
      const failed = timed(() => {
        ran = name === null ? engine._web_output_to_file(0, -1) : engine._web_output_to_file(putText(name), name.length);
        return showResults();
      });
      if (failed) return failed;
      if (ran && name !== null && engine.FS.analyzePath(name).exists) download(name, engine.FS.readFile(name));
      return null;
    });
  }
  function download(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    link.style.display = "none";
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  // A file name like the one a file dialog takes: not empty, no folder, no wildcard (which would filter).
  document.getElementById("SaveDialog1-form").addEventListener("submit", (event) => {
    const name = saveName.value;
    if (event.submitter && event.submitter.value === "ok" && (name === "" || /[\/*?]/.test(name) || name === "." || name === "..")) {
      event.preventDefault();
      saveName.select();
    }
  });

  function wire() {
    document.getElementById("Button1").addEventListener("click", () => openGrid.click());
    document.getElementById("Button2").addEventListener("click", () => openPoints.click());
    document.getElementById("Button3").addEventListener("click", () => outputToFile());
    for (const [input, select] of [
      [openGrid, selectGrid],
      [openPoints, selectPointFile],
    ]) {
      input.addEventListener("change", () => {
        const file = input.files && input.files[0];
        input.value = "";
        if (file) select(file);
      });
      input.addEventListener("cancel", () => select(null));
    }
    for (let n = 1; n <= 6; n++) edits[n].addEventListener("input", () => fieldChanged(n));
    // A file dropped anywhere on the page is a grid to load.
    document.addEventListener("dragover", (event) => {
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = "copy";
      document.body.classList.add("dropping");
    });
    document.addEventListener("dragleave", (event) => {
      if (!event.relatedTarget) document.body.classList.remove("dropping");
    });
    document.addEventListener("drop", (event) => {
      event.preventDefault();
      document.body.classList.remove("dropping");
      const file = event.dataTransfer && event.dataTransfer.files[0];
      if (file) selectGrid(file);
    });
  }

  // The whole window stays on a screen narrower than it: scaled down, never cut. A phone has a layout of
  // its own (page.css), which is not scaled.
  const phone = window.matchMedia("(max-width: 599.98px)");
  function fit() {
    const scale = phone.matches ? 1 : Math.min(1, document.documentElement.clientWidth / 878);
    const frame = document.getElementById("Frame");
    frame.style.setProperty("--scale", String(scale));
    document.body.style.height = phone.matches ? "" : Math.ceil(585 * scale) + "px";
    document.body.style.overflow = scale < 1 ? "hidden auto" : "";
  }
  window.addEventListener("resize", fit);
  phone.addEventListener("change", fit);
  fit();

  for (let n = 1; n <= 20; n++) labels[n].textContent = "";
  // The engine's wasm, inlined by make_page.py as base64 text, handed over as bytes: the engine then
  // compiles it from memory and fetches nothing (the page's content security policy would refuse it).
  function wasmBytes(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let k = 0; k < binary.length; k++) bytes[k] = binary.charCodeAt(k);
    return bytes;
  }
  createGridEngine({ wasmBinary: wasmBytes(gridEngineWasm) }).then((module) => {
    engine = module;
    engine.FS.mkdir("/files");
    engine.FS.chdir("/files");
    engine._web_start();
    for (let n = 1; n <= 20; n++) {
      engine._web_take_label(n);
      labels[n].textContent = takenText();
    }
    wire();
    requestAnimationFrame(() => {
      document.body.dataset.ready = "1";
      window.gridInterpolationReady = performance.now();
    });
  });
})();
