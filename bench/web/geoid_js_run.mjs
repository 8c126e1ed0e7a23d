// SPDX-License-Identifier: MIT
// The console program's WebAssembly build beside @math.gl/geoid (npm; GeographicLib's Geoid class ported to
// plain JavaScript) in node: a million `LAT LON` lines in, their heights out as text, each side a whole node
// process, bilinear and cubic. A figure, not a test: nothing fails on a slow run.
//
//   npm ci --prefix bench/web
//   node bench/web/geoid_js_run.mjs [--cli build-web/gridinterp-cli.js] [--lines 1000000] [--rounds 7]
//                                   [--gtx /usr/share/proj/egm96_15.gtx] [--folder DIR] [--split]
//
// The model: EGM96's 15-minute grid of Debian's proj-data (the GTX; a smooth synthetic model of the same
// size when it is missing), written as a GeographicLib PGM (721 x 1440 nodes, pole to pole, offset -108,
// scale 0.003) for the library and, for `gridinterp-cli --grid`, as a grid file of the same nodes and the
// very values the PGM holds (offset + scale x the stored integer, written with 3 decimals), without the
// two pole rows (a grid file stays inside -90 < lat < 90): 719 x 1440 nodes, 0 .. 359.75 E.
// The positions: `lines` random positions (a fixed seed) at 5 decimals, 89 S .. 89 N, 1 .. 359 E, inside
// both grids with a cubic stencil to spare. The files go to a temporary folder, removed at the end, or to
// --folder DIR, kept. --gtx names another GTX of EGM96's 15' nodes; --cli another build's gridinterp-cli.js.
//
// Each round runs, per method, `node gridinterp-cli.js --grid GRID [--method cubic] --positions -` and
// `node geoid_js_positions.mjs MODEL.pgm [cubic]` (the library's side, its text handling written for speed;
// --split: the everyday split-and-join way, 0.3 to 0.5 µs a line slower), the positions on standard input
// from a file and the output to a file, first on all the lines and then on one line (the start-up: node,
// the program, the model load); which program goes first alternates from round to round, so that a busy spell of a shared machine
// slows both sides of a ratio alike. The per-line cost is (all lines - one line) / (lines - 1), per round.
// It prints, for wall clock and for processor time (user + system, /usr/bin/time's count, which includes
// node's compiler and collector threads), the median time of each side and the WebAssembly / JavaScript
// ratio, one per round, as median, lowest and highest, beside the goals, and last the processor-time ratios
// as the rows of a table (after a line "ratio table"), which tools/ratios.sh prints with the native
// builds' ratios. Before the rounds it checks that both sides wrote a line per position and prints their
// largest difference (3-decimal text; float32 against double arithmetic).
import {spawnSync} from 'node:child_process';
import {existsSync, mkdirSync, mkdtempSync, openSync, closeSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const options = {
  cli: 'build-web/gridinterp-cli.js',
  lines: 1000000,
  rounds: 7,
  gtx: '/usr/share/proj/egm96_15.gtx',
  folder: '',
  split: false
};
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i += 2) {
  const key = argv[i].replace(/^--/, '');
  if (key === 'split') {
    options.split = true;
    --i;
    continue;
  }
  if (!(key in options) || key === 'split' || i + 1 >= argv.length) {
    process.stderr.write(
      'usage: node bench/web/geoid_js_run.mjs [--cli JS] [--lines N] [--rounds N] [--gtx FILE] [--folder DIR]' +
        ' [--split]\n'
    );
    process.exit(2);
  }
  options[key] = typeof options[key] === 'number' ? Number(argv[i + 1]) : argv[i + 1];
}
const cli = resolve(options.cli);
if (!existsSync(cli)) {
  process.stderr.write(`${options.cli} is missing: build it first (see the script's first lines)\n`);
  process.exit(2);
}
const libraryRun = join(here, 'geoid_js_positions.mjs');
const keep = options.folder !== '';
const folder = keep ? resolve(options.folder) : mkdtempSync(join(tmpdir(), 'geoid-js-'));
if (keep) mkdirSync(folder, {recursive: true});
const timeTool = existsSync('/usr/bin/time') ? '/usr/bin/time' : '';

// The model ------------------------------------------------------------------------------------------------
const rows = 721; // 90 N .. 90 S
const cols = 1440; // 0 .. 359.75 E
const offset = -108;
const scale = 0.003;

function heightsFromGtx(file) {
  // NOAA's GTX: south-west node's latitude and longitude, the spacings (big-endian doubles), rows and
  // columns (big-endian int32), then float32 big-endian values, the south row first.
  const b = readFileSync(file);
  const lat0 = b.readDoubleBE(0);
  const lon0 = b.readDoubleBE(8);
  const dlat = b.readDoubleBE(16);
  const dlon = b.readDoubleBE(24);
  const gRows = b.readInt32BE(32);
  const gCols = b.readInt32BE(36);
  if (lat0 !== -90 || dlat !== 0.25 || dlon !== 0.25 || gRows !== rows || gCols !== cols) {
    throw new Error(`${file}: not EGM96's 15-minute global grid`);
  }
  return (r, c) => {
    // r: 0 at 90 N; c: 0 at 0 E.
    const gr = rows - 1 - r;
    const gc = (((c * 0.25 - lon0) / 0.25) % cols + cols) % cols;
    return b.readFloatBE(40 + 4 * (gr * cols + gc));
  };
}

function syntheticHeights() {
  return (r, c) => {
    const lat = ((90 - r * 0.25) * Math.PI) / 180;
    const lon = (c * 0.25 * Math.PI) / 180;
    return 30 * Math.sin(3 * lon) * Math.cos(2 * lat) + 20 * Math.cos(5 * lon + lat) * Math.cos(lat) - 10;
  };
}

function makeModel() {
  let source = `EGM96 15' (${options.gtx})`;
  let height;
  if (existsSync(options.gtx)) {
    height = heightsFromGtx(options.gtx);
  } else {
    source = 'a synthetic model';
    height = syntheticHeights();
  }
  const raw = new Uint16Array(rows * cols);
  for (let r = 0; r < rows; ++r) {
    for (let c = 0; c < cols; ++c) {
      raw[r * cols + c] = Math.min(65535, Math.max(0, Math.round((height(r, c) - offset) / scale)));
    }
  }
  const header =
    `P5\n# Description ${source}, quantized for a benchmark\n# Offset ${offset}\n# Scale ${scale}\n` +
    `${cols} ${rows}\n65535\n`;
  const pgm = Buffer.alloc(header.length + 2 * raw.length);
  pgm.write(header, 'latin1');
  for (let i = 0; i < raw.length; ++i) pgm.writeUInt16BE(raw[i], header.length + 2 * i);
  writeFileSync(join(folder, 'model.pgm'), pgm);

  // The grid file: the same nodes without the pole rows, heights as the PGM gives them, in thousandths.
  const text = [`-89.75 89.75 0 359.75 0.25 0.25  ${source}, the nodes of model.pgm`];
  for (let r = 1; r < rows - 1; ++r) {
    const line = new Array(cols);
    for (let c = 0; c < cols; ++c) {
      const m = raw[r * cols + c] * 3 + offset * 1000; // offset + scale * raw, in thousandths
      const a = Math.abs(m);
      line[c] = `${m < 0 ? '-' : ''}${Math.floor(a / 1000)}.${String(a % 1000).padStart(3, '0')}`;
    }
    text.push(line.join(' '));
  }
  writeFileSync(join(folder, 'grid.txt'), text.join('\n') + '\n');
  return source;
}

// The positions ---------------------------------------------------------------------------------------------
function makePositions() {
  let seed = 20270103;
  const random = () => {
    // mulberry32
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const lines = new Array(options.lines);
  for (let i = 0; i < options.lines; ++i) {
    lines[i] = `${(-89 + 178 * random()).toFixed(5)} ${(1 + 358 * random()).toFixed(5)}`;
  }
  writeFileSync(join(folder, 'positions.txt'), lines.join('\n') + '\n');
  writeFileSync(join(folder, 'one.txt'), lines[0] + '\n');
}

// Runs --------------------------------------------------------------------------------------------------------
const grid = join(folder, 'grid.txt');
const model = join(folder, 'model.pgm');
const commands = {
  wasm: (method) => [cli, '--grid', grid, ...(method === 'cubic' ? ['--method', 'cubic'] : []), '--positions', '-'],
  js: (method) => [libraryRun, model, method, ...(options.split ? ['--split'] : [])]
};

// One whole process: node ARGS < input > output. Returns wall and processor seconds.
function run(side, method, input, output) {
  const inFd = openSync(join(folder, input), 'r');
  const outFd = openSync(join(folder, output), 'w');
  const timeFile = join(folder, 'time.txt');
  const args = ['node', ...commands[side](method)];
  const [command, ...rest] = timeTool ? [timeTool, '-f', '%U %S', '-o', timeFile, ...args] : args;
  const started = process.hrtime.bigint();
  const result = spawnSync(command, rest, {stdio: [inFd, outFd, 'pipe'], cwd: folder});
  const wall = Number(process.hrtime.bigint() - started) / 1e9;
  closeSync(inFd);
  closeSync(outFd);
  if (result.status !== 0) {
    throw new Error(`${args.join(' ')} ended with ${result.status}: ${result.stderr}`);
  }
  let cpu = NaN;
  if (timeTool) {
    const [user, system] = readFileSync(timeFile, 'latin1').trim().split('\n').pop().split(' ').map(Number);
    cpu = user + system;
  }
  return {wall, cpu};
}

function check(method) {
  run('wasm', method, 'positions.txt', 'wasm.txt');
  run('js', method, 'positions.txt', 'js.txt');
  const a = readFileSync(join(folder, 'wasm.txt'), 'latin1').split('\n');
  const b = readFileSync(join(folder, 'js.txt'), 'latin1').split('\n');
  if (a.length !== options.lines + 1 || b.length !== options.lines + 1) {
    throw new Error(`${method}: ${a.length - 1} and ${b.length - 1} lines written for ${options.lines} positions`);
  }
  let largest = 0;
  let same = 0;
  for (let i = 0; i < options.lines; ++i) {
    largest = Math.max(largest, Math.abs(Number(a[i]) - Number(b[i])));
    same += a[i] === b[i] ? 1 : 0;
  }
  console.log(
    `${method}: ${options.lines} lines each; largest difference ${largest.toFixed(3)} m, ` +
      `${((100 * same) / options.lines).toFixed(1)} % of the lines the same text`
  );
}

function median(values) {
  const s = [...values].sort((x, y) => x - y);
  const n = s.length;
  return n % 2 ? s[(n - 1) / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
}

const methods = ['bilinear', 'cubic'];
const times = {}; // times[method][side][kind] = [{wall, cpu}, ...] per round, kind: all or one
try {
  const started = Date.now();
  const source = makeModel();
  makePositions();
  console.log(
    `model: ${source}; grid file 719 x 1440 nodes, PGM 721 x 1440; ${options.lines} positions; ` +
      `${options.rounds} rounds; node ${process.version}; ${cli}` +
      `${options.split ? '; the library side with --split' : ''}`
  );
  for (const method of methods) check(method);
  for (const method of methods) {
    times[method] = {wasm: {all: [], one: []}, js: {all: [], one: []}};
  }
  for (let round = 0; round < options.rounds; ++round) {
    const order = round % 2 ? ['js', 'wasm'] : ['wasm', 'js'];
    for (const method of methods) {
      for (const side of order) times[method][side].all.push(run(side, method, 'positions.txt', 'out.txt'));
      for (const side of order) times[method][side].one.push(run(side, method, 'one.txt', 'out.txt'));
    }
    process.stderr.write(`round ${round + 1} of ${options.rounds} done\n`);
  }

  const goals = {
    'whole run, bilinear': '<= 1.0',
    'a line, bilinear': '<= 1.0',
    'whole run, cubic': '',
    'a line, cubic': '<= 1.5'
  };
  const perLine = (t, i, clock) => (t.all[i][clock] - t.one[i][clock]) / (options.lines - 1);
  for (const clock of timeTool ? ['cpu', 'wall'] : ['wall']) {
    console.log(
      `\n${clock === 'cpu' ? 'processor time (user + system)' : 'wall clock'}, median of ${options.rounds} rounds; ` +
        'ratio WebAssembly / JavaScript per round: median (lowest .. highest)\n'
    );
    console.log('| job | gridinterp-cli.js | @math.gl/geoid | ratio | goal |');
    console.log('|---|---|---|---|---|');
    for (const method of methods) {
      const w = times[method].wasm;
      const j = times[method].js;
      const rounds = [...Array(options.rounds).keys()];
      const rows = [
        [
          `whole run, ${method}`,
          rounds.map((i) => w.all[i][clock]),
          rounds.map((i) => j.all[i][clock]),
          (x) => `${x.toFixed(3)} s`
        ],
        [
          `a line, ${method}`,
          rounds.map((i) => perLine(w, i, clock)),
          rounds.map((i) => perLine(j, i, clock)),
          (x) => `${(x * 1e6).toFixed(3)} µs`
        ]
      ];
      for (const [name, a, b, show] of rows) {
        const ratios = a.map((x, i) => x / b[i]);
        console.log(
          `| ${name} | ${show(median(a))} | ${show(median(b))} | ${median(ratios).toFixed(2)} ` +
            `(${Math.min(...ratios).toFixed(2)} .. ${Math.max(...ratios).toFixed(2)}) | ${goals[name]} |`
        );
      }
    }
    const one = (side, method) => median(times[method][side].one.map((t) => t[clock]));
    console.log(
      `\none-line run (start-up and model load): gridinterp-cli.js ${one('wasm', 'bilinear').toFixed(3)} s, ` +
        `@math.gl/geoid ${one('js', 'bilinear').toFixed(3)} s (bilinear); ` +
        `${one('wasm', 'cubic').toFixed(3)} s and ${one('js', 'cubic').toFixed(3)} s (cubic)`
    );
  }
  // The processor-time ratios again as the rows of tools/ratios.sh's table.
  console.log('\nratio table');
  const labels = {
    'whole run, bilinear': 'WebAssembly / @math.gl/geoid, a million positions, whole run',
    'a line, bilinear': 'WebAssembly / @math.gl/geoid, a million positions, a line',
    'whole run, cubic': 'WebAssembly / @math.gl/geoid, cubic, whole run',
    'a line, cubic': 'WebAssembly / @math.gl/geoid, cubic, a line'
  };
  const clock = timeTool ? 'cpu' : 'wall';
  for (const method of methods) {
    const w = times[method].wasm;
    const j = times[method].js;
    const rounds = [...Array(options.rounds).keys()];
    for (const [name, ratios] of [
      [`whole run, ${method}`, rounds.map((i) => w.all[i][clock] / j.all[i][clock])],
      [`a line, ${method}`, rounds.map((i) => perLine(w, i, clock) / perLine(j, i, clock))]
    ]) {
      const m = median(ratios);
      const goal = goals[name] ? Number(goals[name].replace('<= ', '')) : NaN;
      const met = Number.isNaN(goal) ? '' : m <= goal ? 'met' : 'MISSED';
      const spread = `${Math.min(...ratios).toFixed(2)} .. ${Math.max(...ratios).toFixed(2)}`;
      console.log(`| ${labels[name]} | ${m.toFixed(2)} (${spread}) | ${goals[name] || ''} | ${met} |`);
    }
  }
  const where = keep ? folder : 'a temporary folder, removed';
  console.log(`\n${Math.round((Date.now() - started) / 1000)} s in all; files in ${where}`);
} finally {
  if (!keep) rmSync(folder, {recursive: true, force: true});
}
