// Runs the Khronos glTF validator on one .gltf or .glb file, reading the
// files it names from beside it, and prints what it found: first
// "errors E warnings W infos I hints H", then one line per finding,
// "SEVERITY CODE POINTER MESSAGE" (0 error, 1 warning, 2 info, 3 hint).
// Exit status 0 when it could validate the file, 2 when it could not.
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require('gltf-validator');

const file = process.argv[2];
if (!file) {
  console.error('usage: gltf_validate.js FILE');
  process.exit(2);
}
const folder = path.dirname(file);
const readBeside = (uri) =>
  new Promise((resolve, reject) => {
    fs.readFile(path.resolve(folder, decodeURIComponent(uri)), (error, data) => {
      if (error) reject(error.toString());
      else resolve(new Uint8Array(data));
    });
  });

validator
  .validateBytes(new Uint8Array(fs.readFileSync(file)), {
    uri: path.basename(file),
    maxIssues: 0,  // all of them
    externalResourceFunction: readBeside,
  })
  .then((report) => {
    const issues = report.issues;
    console.log(`errors ${issues.numErrors} warnings ${issues.numWarnings} ` +
                `infos ${issues.numInfos} hints ${issues.numHints}`);
    for (const m of issues.messages) {
      console.log(`${m.severity} ${m.code} ${m.pointer || '-'} ${m.message}`);
    }
  })
  .catch((error) => {
    console.error(`gltf_validate.js: ${error}`);
    process.exit(2);
  });
