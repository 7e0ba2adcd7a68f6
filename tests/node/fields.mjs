// Prints the form fields of a PDF as pdf.js reads them, one JSON object:
// { "<field name>": [ { "type", "value", "defaultValue", "editable", "hidden", "exportValues",
//   "items", "multiline", "password", "page" }, ... ], ... }
//
//   node fields.mjs <file.pdf> [password]
import { loadDocument } from "./load.mjs";

const [file, password] = process.argv.slice(2);
const doc = await loadDocument(file, password);
const fields = (await doc.getFieldObjects()) || {};
const out = {};
for (const [name, widgets] of Object.entries(fields)) {
  out[name] = widgets.map((f) => ({
    type: f.type,
    value: f.value ?? null,
    defaultValue: f.defaultValue ?? null,
    editable: f.editable ?? null,
    exportValues: f.exportValues ?? null,
    items: f.items ?? null,
    multiline: f.multiline ?? null,
    password: f.password ?? null,
    page: f.page ?? null,
  }));
}
process.stdout.write(JSON.stringify(out) + "\n");
await doc.destroy();
