// Opens a PDF with pdf.js as a viewer would: every page's operators are read and its text
// extracted. Prints one JSON object { "pages", "info", "metadata", "warnings" }: the page
// count, the information dictionary, the XMP properties pdf.js parsed (dc:title, ...) and
// what pdf.js warned of on the way.
//
//   node open.mjs <file.pdf>
import { readFileSync } from "node:fs";
import { getDocument } from "pdfjs-dist/legacy/build/pdf.mjs";

const warnings = [];
const log = console.log;
console.log = (...args) => warnings.push(args.join(" "));
console.warn = console.log;
const [file] = process.argv.slice(2);
const doc = await getDocument({
  data: new Uint8Array(readFileSync(file)),
  verbosity: 1,
  useSystemFonts: false,
  isEvalSupported: false,
}).promise;
for (let n = 1; n <= doc.numPages; ++n) {
  const page = await doc.getPage(n);
  await page.getOperatorList();
  await page.getTextContent();
}
const { info, metadata } = await doc.getMetadata();
const xmp = {};
if (metadata) {
  for (const [key, value] of Object.entries(metadata.getAll())) {
    xmp[key] = value;
  }
}
console.log = log;
process.stdout.write(JSON.stringify({ pages: doc.numPages, info, metadata: xmp, warnings }) + "\n");
await doc.destroy();
