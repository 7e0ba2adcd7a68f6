#include "FontPdf.h"

#include "pdf/zkPDFCrypt3.h"
#include "pdf/zkPDFUtils.h"
#include "platform/text/Shaping.h"
#include "support/TestSupport.h"

#include <sstream>

namespace pressglint::test {

class FontPdf::Writer : public TzkPDFObjectWriter {
public:
    std::unique_ptr<TzkPDFEncryption> Crypt;
    std::string WritePDFString(std::string input, int objNo, int genNo) override {
        return Crypt ? Crypt->EncryptString(input, objNo, genNo) : input;
    }
    void WritePDFStream(TMemoryStream& stream, std::int64_t size, int objNo, int genNo) override {
        if (Crypt) {
            Crypt->EncryptStream(stream, size, objNo, genNo);
        }
    }
};

FontPdf::FontPdf(const std::string& path, bool compress, const std::string& password)
    : FFile(std::make_unique<TFileStream>(path, TFileMode::fmCreate)),
      FWriter(std::make_unique<Writer>()) {
    FWriter->Compression().SetEnabled(compress);
    if (!password.empty()) {
        TzkPDFEncryptionSettings settings;
        settings.SetEnabled(true);
        settings.SetOwnerPassword(password);
        settings.SetUserPassword(password);
        FWriter->Crypt = std::make_unique<TzkPDFEncryption>(path, settings, "D:20260101000000");
    }
    FWriter->BeginObjects(*FFile);
    FWriter->WriteOutput(std::string_view("%PDF-1.4\r\n%\xE2\xE3\xCF\xD3\r\n"));
}

FontPdf::~FontPdf() = default;

int FontPdf::NewObjNo() {
    return FWriter->GetNewObjNo();
}

TzkPDFFont& FontPdf::AddFont(const TFont& font, bool cid, bool subset) {
    return AddFont(std::make_unique<TzkPDFFont>(font, NewObjNo(), cid, subset, false));
}

TzkPDFFont& FontPdf::AddFont(std::unique_ptr<TzkPDFFont> font) {
    FFonts.push_back(std::move(font));
    return *FFonts.back();
}

void FontPdf::ShowSimple(int index, double x, double y, double size, const std::u16string& text) {
    TzkPDFFont& font = *FFonts.at(static_cast<std::size_t>(index));
    font.AddUsedCharacters(text);
    FContent += "BT /F" + std::to_string(index) + " " + NumToStr(size) + " Tf " + NumToStr(x) +
                " " + NumToStr(y) + " Td (" + StringToEscapeString(WideToAnsi(text)) +
                ") Tj ET\r\n";
}

void FontPdf::ShowGlyphs(int index, double x, double y, double size, const std::u16string& text,
                         const std::string& script, bool rightToLeft) {
    TzkPDFFont& font = *FFonts.at(static_cast<std::size_t>(index));
    TFont face = font.Font();
    if (!face.Name.empty() && face.Name.front() == u'@') {
        face.Name.erase(0, 1);
    }
    const HFONT hf = GetFontHandle(face);
    const bool member = hf->Face().IsCollection();
    const auto data = GetFontData(hf, member ? CTagCollection : 0);
    auto shaping =
        TShapingFace::FromData(std::string(data->begin(), data->end()),
                               member ? static_cast<unsigned>(hf->Face().FaceIndex()) : 0);
    if (!shaping) {
        throw std::runtime_error("the font cannot be shaped");
    }
    const TScriptItem item{0, static_cast<int>(text.size()),
                           static_cast<std::uint8_t>(rightToLeft ? 1 : 0), script};
    const TShapedRun run = ShapeRun(*shaping, text, 0, text.size(), item, 1000 * 96.0 / 72.0);
    std::vector<TzkUsedGlyph> glyphs;
    std::string hex;
    for (const TShapedGlyph& g : run.Glyphs) {
        glyphs.push_back({g.Id, static_cast<double>(g.Advance)});
        hex += GetHexOfStrw(std::u16string(1, static_cast<char16_t>(g.Id)));
    }
    font.AddUsedGlyphs(text, glyphs, run.LogClust);
    FContent += "BT /F" + std::to_string(index) + " " + NumToStr(size) + " Tf " + NumToStr(x) +
                " " + NumToStr(y) + " Td <" + hex + "> Tj ET\r\n";
}

void FontPdf::Finish(TzkTTFontEmbedding embedding,
                     const std::function<bool(const std::u16string&)>& isExcluded) {
    Writer& w = *FWriter;
    // 1 catalog, 2 pages, 3 page, 4 contents, 5 resources.
    TMemoryStream content;
    content.WriteString(FContent);
    w.WriteStreamObj(4, "", content);
    w.WriteObj("/Type/Page/Parent 2 0 R/MediaBox [0 0 612 792]/Resources 5 0 R/Contents 4 0 R\r\n",
               3, true);
    std::string fonts;
    for (std::size_t i = 0; i < FFonts.size(); ++i) {
        fonts += "/F" + std::to_string(i) + " " + w.MakeObjRef(FFonts[i]->FontInfo().FfiFontObjRef);
    }
    w.WriteObj("/ProcSet [/PDF /Text]/Font <<" + fonts + ">>\r\n", 5, true);
    WritePDFFonts(w, FFonts, embedding, isExcluded);
    w.WriteObj("/Type/Pages/Count 1/Kids [3 0 R]\r\n", 2, true);
    w.WriteObj("/Type/Catalog/Pages 2 0 R\r\n", 1, true);
    std::string trailer = "/Root 1 0 R/Size ";
    int encrypt = 0;
    if (w.Crypt) {
        encrypt = w.GetNewObjNo();
        w.WriteObj(w.Crypt->GetEncryptionDictionary(), encrypt, true);
    }
    w.WriteUnusedObjects();
    trailer += std::to_string(w.LastObjNo() + 1);
    if (w.Crypt) {
        const std::string id = GetHexOfStr(w.Crypt->GetFileID());
        trailer += "/ID [<" + id + "><" + id + ">]/Encrypt " + w.MakeObjRef(encrypt);
    }
    const std::int64_t xref = w.WriteXRefSection();
    w.WriteTrailer(trailer, xref);
    w.EndObjects();
    FFile->Close();
}

std::vector<ListedFont> ListFonts(const std::string& pdf) {
    const CommandResult r = Run({"pdffonts", pdf});
    EXPECT_EQ(r.ExitCode, 0) << r.Errors;
    std::vector<ListedFont> fonts;
    std::istringstream in(r.Output);
    std::string line;
    std::size_t typeAt = 0, encodingAt = 0, embAt = 0;
    while (std::getline(in, line)) {
        if (line.rfind("name", 0) == 0) {
            typeAt = line.find("type");
            encodingAt = line.find("encoding");
            embAt = line.find("emb");
            continue;
        }
        if (line.rfind("----", 0) == 0 || embAt == 0 || line.size() < embAt + 11) {
            continue;
        }
        ListedFont f;
        f.Name = line.substr(0, line.find(' '));
        f.Type = line.substr(typeAt, encodingAt - typeAt);
        f.Type.erase(f.Type.find_last_not_of(' ') + 1);
        f.Emb = line.substr(embAt, 3) == "yes";
        f.Sub = line.substr(embAt + 4, 3) == "yes";
        f.Uni = line.substr(embAt + 8, 3) == "yes";
        fonts.push_back(f);
    }
    return fonts;
}

} // namespace pressglint::test
