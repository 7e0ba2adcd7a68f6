// Prints the text of every page of a PDF as pdf.js extracts it (what its viewer searches):
// the text items' strings in order, a line end where pdf.js ends a line, a form feed after
// every page.
//
//   node text.mjs <file.pdf> [password]
import { loadDocument } from "./load.mjs";

const [file, password] = process.argv.slice(2);
const doc = await loadDocument(file, password);
let out = "";
for (let n = 1; n <= doc.numPages; ++n) {
  const page = await doc.getPage(n);
  const content = await page.getTextContent();
  for (const item of content.items) {
    out += item.str ?? "";
    if (item.hasEOL) {
      out += "\n";
    }
  }
  out += "\f";
}
process.stdout.write(out);
await doc.destroy();
