#pragma once
// A one-page PDF that shows text in TzkPDFFont fonts, written with the object writer and
// WritePDFFonts, so the font objects can be read back by real readers before the engine
// writes text of its own. Optionally RC4-encrypted through the writer's hooks.

#include "pdf/zkCstPDFEng.h"
#include "pdf/zkPDFFont3.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pressglint::test {

class FontPdf {
public:
    /// Starts the file at `path`; with `password`, the document is encrypted (40-bit RC4,
    /// that owner and user password).
    explicit FontPdf(const std::string& path, bool compress = true,
                     const std::string& password = {});
    ~FontPdf();

    /// A new font entry (resource /F + its index).
    TzkPDFFont& AddFont(const TFont& font, bool cid, bool subset);
    /// Adds a font made by the caller (its object number from NewObjNo()).
    TzkPDFFont& AddFont(std::unique_ptr<TzkPDFFont> font);
    int NewObjNo();

    /// Shows `text` (printable Latin-1) at (x, y) points in simple font `index`, recording its
    /// characters.
    void ShowSimple(int index, double x, double y, double size, const std::u16string& text);
    /// Shapes `text` with the font's file (one left-to-right or right-to-left item of
    /// `script`) and shows the glyphs in CID font `index`, recording them with the cluster map.
    void ShowGlyphs(int index, double x, double y, double size, const std::u16string& text,
                    const std::string& script = "Latn", bool rightToLeft = false);

    /// Writes the page, the fonts, the catalog and the trailer, and closes the file.
    void Finish(TzkTTFontEmbedding embedding,
                const std::function<bool(const std::u16string&)>& isExcluded = {});

    std::vector<std::unique_ptr<TzkPDFFont>>& Fonts() { return FFonts; }

private:
    class Writer;
    std::unique_ptr<TFileStream> FFile;
    std::unique_ptr<Writer> FWriter;
    std::vector<std::unique_ptr<TzkPDFFont>> FFonts;
    std::string FContent;
};

/// The fonts `pdffonts` lists: name, type, emb, sub, uni.
struct ListedFont {
    std::string Name, Type;
    bool Emb = false, Sub = false, Uni = false;
};
std::vector<ListedFont> ListFonts(const std::string& pdf);

} // namespace pressglint::test
