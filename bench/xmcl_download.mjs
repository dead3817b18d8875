// The anchor of the cold-install figure: @xmcl/file-transfer (undici), which bench/run_bench.py
// installs from npm into the build tree at bench time, downloads every file of a manifest,
// at most PARALLELISM at once. Hashing the files is the caller's (the package does not).
//
// Usage: node xmcl_download.mjs NODE_PREFIX MANIFEST OUT_DIR PARALLELISM
// Prints "downloaded <count>" when every file is written; exits 1 on any failed file.
import { createRequire } from "node:module";
import { mkdirSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";

// Node 20 (Debian's) lacks Promise.withResolvers, which the package's newer versions call.
if (!Promise.withResolvers) {
  Promise.withResolvers = function withResolvers() {
    let resolve;
    let reject;
    const promise = new this((yes, no) => {
      resolve = yes;
      reject = no;
    });
    return { promise, resolve, reject };
  };
}

const [prefix, manifestPath, outDir, parallelismText] = process.argv.slice(2);
const require = createRequire(join(resolve(prefix), "node_modules", "noop.js"));
const { ConcurrencyDispatcher, downloadMultiple, getDefaultAgent } = require("@xmcl/file-transfer");

const manifest = JSON.parse(readFileSync(manifestPath, "utf8"));
const files = manifest.sync.files;
const options = files.map((file) => {
  const destination = join(outDir, file.path);
  mkdirSync(dirname(destination), { recursive: true });
  return { url: file.url, destination, expectedTotal: file.size };
});
const parallelism = Number(parallelismText);
const dispatcher = new ConcurrencyDispatcher(getDefaultAgent(), () => parallelism);
const results = await downloadMultiple({ options, dispatcher });
const failed = results.filter((r) => r.status === "rejected");
if (failed.length > 0) {
  console.error(`${failed.length} files failed: ${failed[0].reason}`);
  process.exit(1);
}
console.log(`downloaded ${results.length}`);
process.exit(0);
