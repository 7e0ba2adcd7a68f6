// Prints what pdf.js reads of a PDF, one JSON object: the text of each page (its text items
// joined by spaces) and the value of each form field:
// { "pages": [ "<text of page 1>", ... ], "fields": { "<field name>": [ <value>, ... ] } }
// A password that does not open the file ends the script with status 3.
//
//   node document.mjs <file.pdf> [password]
import { readFileSync } from "node:fs";
import { getDocument } from "pdfjs-dist/legacy/build/pdf.mjs";

const [file, password] = process.argv.slice(2);
let doc;
try {
  doc = await getDocument({
    data: new Uint8Array(readFileSync(file)),
    password,
    verbosity: 0,
    useSystemFonts: false,
    isEvalSupported: false,
  }).promise;
} catch (error) {
  if (error?.name === "PasswordException") {
    process.stderr.write(`pdf.js: ${error.message}\n`);
    process.exit(3);
  }
  throw error;
}
const pages = [];
for (let n = 1; n <= doc.numPages; ++n) {
  const page = await doc.getPage(n);
  const content = await page.getTextContent();
  pages.push(content.items.map((item) => item.str ?? "").join(" "));
}
const fields = {};
for (const [name, widgets] of Object.entries((await doc.getFieldObjects()) || {})) {
  fields[name] = widgets.map((f) => f.value ?? null);
}
process.stdout.write(JSON.stringify({ pages, fields }) + "\n");
await doc.destroy();
