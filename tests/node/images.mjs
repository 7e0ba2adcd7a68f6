// Draws a page of a PDF with pdf.js (on a canvas at one pixel a pixel of the engine, 96 per
// inch) and prints, as one JSON object, what it drew and the images it decoded on the way:
// { "width", "height", "black": <dark pixels of the page>,
//   "images": [ { "width", "height", "black": "<0 or 1 a pixel, rows from the top>" } ] }
//
//   node images.mjs <file.pdf> [page]
import { readFileSync } from "node:fs";
import { createCanvas } from "@napi-rs/canvas";
import { getDocument, ImageKind, OPS } from "pdfjs-dist/legacy/build/pdf.mjs";

const [file, pageArg] = process.argv.slice(2);
const doc = await getDocument({
  data: new Uint8Array(readFileSync(file)),
  verbosity: 0,
  useSystemFonts: false,
  isEvalSupported: false,
  isOffscreenCanvasSupported: false,
}).promise;
const page = await doc.getPage(Number(pageArg ?? 1));

// The images as pdf.js decoded them: 1 where a pixel is dark.
const ops = await page.getOperatorList();
const images = [];
for (let i = 0; i < ops.fnArray.length; i++) {
  if (ops.fnArray[i] !== OPS.paintImageXObject) {
    continue;
  }
  const id = ops.argsArray[i][0];
  const img = await new Promise((resolve) => page.objs.get(id, resolve));
  const { width, height, kind, data } = img;
  const black = new Uint8Array(width * height);
  if (kind === ImageKind.GRAYSCALE_1BPP) {
    const stride = (width + 7) >> 3;
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        black[y * width + x] = (data[y * stride + (x >> 3)] >> (7 - (x & 7))) & 1 ? 0 : 1;
      }
    }
  } else {
    const n = kind === ImageKind.RGBA_32BPP ? 4 : 3;
    for (let p = 0; p < width * height; p++) {
      black[p] = data[p * n] + data[p * n + 1] + data[p * n + 2] < 384 ? 1 : 0;
    }
  }
  images.push({ width, height, black: Buffer.from(black.map((b) => 48 + b)).toString("latin1") });
}

// The page drawn.
const viewport = page.getViewport({ scale: 96 / 72 });
const canvas = createCanvas(Math.round(viewport.width), Math.round(viewport.height));
const context = canvas.getContext("2d");
context.fillStyle = "#ffffff";
context.fillRect(0, 0, canvas.width, canvas.height);
await page.render({ canvasContext: context, viewport }).promise;
const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
let dark = 0;
for (let p = 0; p < pixels.length; p += 4) {
  dark += pixels[p] + pixels[p + 1] + pixels[p + 2] < 384 ? 1 : 0;
}
process.stdout.write(
  JSON.stringify({ width: canvas.width, height: canvas.height, black: dark, images }) + "\n",
);
await doc.destroy();
