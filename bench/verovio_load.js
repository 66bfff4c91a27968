// Loads one MusicXML or MXL file RUNS times through verovio's toolkit in
// this process and prints the median seconds of one load.
//   node verovio_load.js FILE [RUNS]   (NODE_PATH names the verovio install)
"use strict";
const fs = require("fs");
const verovio = require("verovio");

const path = process.argv[2];
const runs = Math.max(1, parseInt(process.argv[3] || "20", 10));
if (!path) {
  process.stderr.write("usage: node verovio_load.js FILE [RUNS]\n");
  process.exit(2);
}

verovio.module.onRuntimeInitialized = () => {
  const toolkit = new verovio.toolkit();
  const packed = path.toLowerCase().endsWith(".mxl");
  const bytes = fs.readFileSync(path);
  const text = packed ? null : bytes.toString("utf8");
  const buffer = packed ? bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length) : null;
  const seconds = [];
  for (let run = 0; run < runs; ++run) {
    const start = process.hrtime.bigint();
    const done = packed ? toolkit.loadZipDataBuffer(buffer) : toolkit.loadData(text);
    const end = process.hrtime.bigint();
    if (!done) {
      process.stderr.write(`verovio_load.js: ${path} does not load\n`);
      process.exit(1);
    }
    seconds.push(Number(end - start) / 1e9);
  }
  seconds.sort((a, b) => a - b);
  process.stdout.write(seconds[Math.floor(seconds.length / 2)].toFixed(6) + "\n");
};
