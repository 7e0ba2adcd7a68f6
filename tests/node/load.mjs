// Opens a PDF with pdf.js as the readers of the tests do: no system fonts, no eval, quiet.
import { readFileSync } from "node:fs";
import { getDocument } from "pdfjs-dist/legacy/build/pdf.mjs";

export async function loadDocument(file, password) {
  const loading = getDocument({
    data: new Uint8Array(readFileSync(file)),
    password,
    verbosity: 0,
    useSystemFonts: false,
    isEvalSupported: false,
  });
  return loading.promise;
}
