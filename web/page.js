// SPDX-License-Identifier: MIT
// The window's behaviour in the page. Every click and keystroke runs the window's command in the engine
// (WebAssembly, web/page_exports.cpp), one after another in the order they came; after each, the labels the
// command set are shown and, when it failed, the error box. Files never leave the page: a chosen or dropped
// file is read into the engine's in-memory file system under its own name, and a results file is read back
// from it and handed to the browser as a download. A geoid model (Open a geoid model…) is never read
// whole: the engine asks for the slices of it that an event needs (web/page_model.h), which are read from
// the file and handed in before the event is raised again.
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
  const openModel = document.getElementById("OpenModel");

  let engine = null;
  // The events not yet run, in order; one runs at a time (a file is read before its command runs).
  let queue = Promise.resolve();
  let pending = 0;
  // For scripts and the page's tests: the count of events run to their end (the error box closed), and the
  // time the last one took from its DOM event, and inside the engine with the labels' update.
  // Also the engine's memory and the bytes of the model's file it holds, after the last event.
  const status = { events: 0, lastEventMs: 0, lastRunMs: 0, engineBytes: 0, modelBytesHeld: 0 };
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

  // The file of the model that is the grid, while one is.
  let modelInUse = null;

  // Bytes of the model's file from offset into the engine (all of them, or only the chunks the last round
  // wanted), through one buffer that grows as needed.
  let byteBuffer = 0;
  let byteCapacity = 0;
  function putBytes(offset, bytes, onlyWanted) {
    if (bytes.length > byteCapacity) {
      if (byteBuffer) engine._free(byteBuffer);
      byteCapacity = Math.max(65536, bytes.length);
      byteBuffer = engine._malloc(byteCapacity);
    }
    engine.HEAPU8.set(bytes, byteBuffer);
    engine._web_model_put(offset, byteBuffer, bytes.length, onlyWanted ? 1 : 0);
  }

  // A model's file that could not be read: the error box says which, and what to do.
  function unreadable(file) {
    return (error) => {
      const why = error && error.message ? error.message : String(error);
      throw new Error(`${file.name} could not be read: ${why} Open the model again to go on with it.`);
    };
  }

  // What the last round wanted, read from file and handed in. Neighbouring chunks are read in one slice
  // (up to 1 MiB, across gaps under 64 KiB), up to eight slices at a time. While a model is opened, each
  // slice runs on to 1 MiB and is kept whole: an NTv2 file's sub-grid headers follow one another, and a
  // round a header would make the open's time grow with the square of their count.
  async function handInWanted(file, opening) {
    const count = engine._web_model_wanted();
    const failed = unreadable(file);
    if (count < 0) {
      const bytes = new Uint8Array(await file.arrayBuffer().catch(failed));
      engine.FS.writeFile(file.name, bytes);
      engine._web_model_whole();
      return;
    }
    const chunk = engine._web_model_chunk_size();
    const at = engine._web_model_wanted_list() >> 3;
    const chunks = Array.from(engine.HEAPF64.subarray(at, at + count));
    const slices = [];
    for (const c of chunks) {
      const start = c * chunk;
      const end = Math.min(file.size, start + (opening ? 1048576 : chunk));
      const last = slices[slices.length - 1];
      if (last && start - last[1] < 65536 && end - last[0] <= 1048576) last[1] = end;
      else slices.push([start, end]);
    }
    for (let k = 0; k < slices.length; k += 8) {
      const read = slices.slice(k, k + 8).map(([start, end]) => file.slice(start, end).arrayBuffer().catch(failed));
      const parts = await Promise.all(read);
      for (let j = 0; j < parts.length; j++) putBytes(slices[k + j][0], new Uint8Array(parts[j]), !opening);
    }
  }

  // Raises an event (call returns its outcome; outcome is that of a first round already run) until no
  // round wants bytes of the model (of file: the model in use, unless one is being opened), then shows
  // what it set.
  async function complete(call, outcome = call(), file = modelInUse, opening = false) {
    while (outcome === 2) {
      await handInWanted(file, opening);
      outcome = call();
    }
    return showResults();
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

  function measured() {
    status.engineBytes = engine.HEAPU8.length;
    status.modelBytesHeld = engine._web_model_held();
  }

  function enqueue(step, since = performance.now()) {
    pending++;
    document.body.dataset.busy = "1";
    queue = queue
      .then(step)
      .catch((error) => showError(String(error && error.message ? error.message : error)))
      .finally(() => {
        measured();
        status.lastEventMs = performance.now() - since;
        status.events++;
        if (--pending === 0) delete document.body.dataset.busy;
      });
    return queue;
  }

  // A command with a dialog's answer: null when the dialog was cancelled.
  function runWithAnswer(command, name) {
    return complete(() => timed(() => (name === null ? engine[command](0, -1) : engine[command](putText(name), name.length))));
  }

  async function storeFile(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    engine.FS.writeFile(file.name, bytes);
    return file.name;
  }

  async function gridStep(file) {
    const name = file ? await storeFile(file) : null;
    return runWithAnswer("_web_select_grid", name);
  }
  function selectGrid(file) {
    const since = performance.now();
    return enqueue(() => gridStep(file), since);
  }
  function selectPointFile(file) {
    const since = performance.now();
    return enqueue(async () => {
      const name = file ? await storeFile(file) : null;
      return runWithAnswer("_web_select_point_file", name);
    }, since);
  }

  // Open a geoid model: the file's first 64 KiB are handed in with it, where every format has its header.
  // Opened, it is the grid; refused (no model), there is none; when its file cannot be read on the way,
  // the grid stays what it was, the model in use with it.
  function chooseModel(file) {
    const since = performance.now();
    return enqueue(() => modelStep(file), since);
  }
  async function modelStep(file) {
    const head = new Uint8Array(await file.slice(0, Math.min(file.size, 65536)).arrayBuffer().catch(unreadable(file)));
    engine._web_model_chosen(file.size);
    putBytes(0, head, false);
    const name = file.name;
    let outcome = 0;
    const call = () => (outcome = timed(() => engine._web_open_model(putText(name), name.length)));
    try {
      await complete(call, call(), file, true);
    } catch (error) {
      engine._web_model_open_abandoned();
      throw error;
    }
    modelInUse = outcome === 1 ? file : null;
  }


  // A dropped file is a grid file, a text, unless its first bytes are a model's: a PGM's "P5", an NTv2
  // file's NUM_OREC, or any byte 0 (the binary headers of GTX and NGS .bin), which no grid file holds.
  async function looksLikeModel(file) {
    const head = new Uint8Array(await file.slice(0, 64).arrayBuffer());
    const text = String.fromCharCode(...head);
    return /^P5[\t\n\v\f\r ]/.test(text) || text.startsWith("NUM_OREC") || head.includes(0);
  }
  function dropped(file) {
    const since = performance.now();
    return enqueue(async () => ((await looksLikeModel(file).catch(() => false)) ? modelStep(file) : gridStep(file)), since);
  }

  // A keystroke runs at once when nothing is waiting, so that its value shows in the same frame; one that
  // needs bytes of a model's file not read yet waits for them.
  function fieldChanged(n) {
    const since = performance.now();
    const text = edits[n].value;
    const call = () => timed(() => engine._web_field_changed(n, putText(text), text.length));
    if (pending === 0) {
      const outcome = call();
      if (outcome === 2) {
        enqueue(() => complete(call, outcome), since);
        return;
      }
      const error = showResults();
      if (error) {
        enqueue(() => error, since);
      } else {
        measured();
        status.lastEventMs = performance.now() - since;
        status.events++;
      }
    } else {
      enqueue(() => complete(call), since);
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
      const failed = await complete(() =>
        timed(() => (ran = name === null ? engine._web_output_to_file(0, -1) : engine._web_output_to_file(putText(name), name.length))),
      );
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
    // Open a geoid model: no command when the chooser is cancelled (the window has no such dialog).
    openModel.addEventListener("change", () => {
      const file = openModel.files && openModel.files[0];
      openModel.value = "";
      if (file) chooseModel(file);
    });
    // A file dropped anywhere on the page is a grid to load, or a model to open.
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
      if (file) dropped(file);
    });
  }

  // The whole window stays on a screen narrower than it: scaled down, never cut. A phone has a layout of
  // its own (page.css), which is not scaled.
  // The bar that opens a model sits under the window, outside it.
  const phone = window.matchMedia("(max-width: 599.98px)");
  function fit() {
    const scale = phone.matches ? 1 : Math.min(1, document.documentElement.clientWidth / 878);
    const frame = document.getElementById("Frame");
    const bar = document.getElementById("ModelBar");
    frame.style.setProperty("--scale", String(scale));
    bar.style.top = phone.matches ? "" : Math.ceil(585 * scale) + "px";
    document.body.style.height = phone.matches ? "" : Math.ceil(585 * scale) + bar.offsetHeight + "px";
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
