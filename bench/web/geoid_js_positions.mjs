// SPDX-License-Identifier: MIT
// The JavaScript side of geoid_js_run.mjs: what a web developer would write with @math.gl/geoid (a port of
// GeographicLib's Geoid class to plain JavaScript) to do what `gridinterp-cli --positions -` does. It
// loads a GeographicLib PGM geoid model, reads `LAT LON` lines (decimal degrees, separated by blanks) from
// standard input and writes each line's geoid height in 10 characters with 3 decimals on standard output,
// as `--positions` prints it.
//
//   node bench/web/geoid_js_positions.mjs MODEL.pgm [bilinear|cubic] [--split] < positions.txt > heights.txt
//
// --split reads the lines the everyday way instead (split on line ends and on blanks, heights joined), which
// costs 0.3 to 0.5 µs more a line.
//
// Needs `npm ci` in bench/web (or `npm ci --prefix bench/web`) for @math.gl/geoid.
import {readFileSync, writeSync} from 'node:fs';
import {parsePGM} from '@math.gl/geoid';

const [model, method = 'bilinear', how = ''] = process.argv.slice(2);
if (!model || (method !== 'bilinear' && method !== 'cubic') || (how !== '' && how !== '--split')) {
  process.stderr.write('usage: node geoid_js_positions.mjs MODEL.pgm [bilinear|cubic] [--split] < POSITIONS\n');
  process.exit(2);
}
const geoid = parsePGM(new Uint8Array(readFileSync(model)), {cubic: method === 'cubic'});

const text = readFileSync(0, 'latin1');
if (how === '--split') {
  const heights = text
    .split('\n')
    .slice(0, text.endsWith('\n') ? -1 : undefined)
    .map((line) => {
      const fields = line.trim().split(/\s+/);
      return fields[0] === '' ? '' : geoid.getHeight(Number(fields[0]), Number(fields[1])).toFixed(3).padStart(10);
    });
  writeSync(1, heights.join('\n') + '\n');
  process.exit(0);
}

// Written for speed within plain JavaScript (a tougher yardstick than --split): fields found with
// charCodeAt, read with Number, heights formatted with toFixed and written in blocks of about a megabyte.
const isBlank = (code) => code === 32 || code === 9 || code === 13;
let out = '';
let at = 0;
while (at < text.length) {
  let end = text.indexOf('\n', at);
  if (end < 0) end = text.length;
  while (at < end && isBlank(text.charCodeAt(at))) ++at;
  if (at === end) {
    out += '\n';
  } else {
    let stop = at;
    while (stop < end && !isBlank(text.charCodeAt(stop))) ++stop;
    const lat = Number(text.slice(at, stop));
    at = stop;
    while (at < end && isBlank(text.charCodeAt(at))) ++at;
    stop = at;
    while (stop < end && !isBlank(text.charCodeAt(stop))) ++stop;
    const lon = Number(text.slice(at, stop));
    out += geoid.getHeight(lat, lon).toFixed(3).padStart(10) + '\n';
  }
  at = end + 1;
  if (out.length >= 1 << 20) {
    writeSync(1, out);
    out = '';
  }
}
if (out.length) writeSync(1, out);
