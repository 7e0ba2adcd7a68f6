// TzkExPDFEngine: the custom XMP metadata stream, the document's JavaScript actions and the
// lists of the document's additions.

#include "pdf/zkExPDFEng.h"

#include "pdf/zkExPDFEng_state.h"
#include "pdf/zkPDFUtils.h"
#include "platform/text/Unicode.h"

#include <array>

namespace pressglint {

namespace {

struct TSchemaInfo {
    const char* Prefix;
    const char* Namespace;
};

constexpr std::array<TSchemaInfo, 6> CSchemas{{
    {"pdf", "http://ns.adobe.com/pdf/1.3/"},
    {"xmp", "http://ns.adobe.com/xap/1.0/"},
    {"dc", "http://purl.org/dc/elements/1.1/"},
    {"xmpBJ", "http://ns.adobe.com/xap/1.0/bj/"},
    {"xmpRights", "http://ns.adobe.com/xap/1.0/rights/"},
    {"xmpTPg", "http://ns.adobe.com/xap/1.0/t/pg/"},
}};

const TSchemaInfo& SchemaInfo(TzkCustomDocInfoSchema schema) {
    const auto i = static_cast<std::size_t>(schema);
    return i < CSchemas.size() ? CSchemas[i] : CSchemas[0];
}

/// The code points of `text`; false for an unpaired surrogate.
bool DecodeUtf16(std::u16string_view text, std::u32string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        const std::optional<char32_t> c = NextScalarValue(text, i);
        if (!c) {
            return false;
        }
        out.push_back(*c);
    }
    return true;
}

bool IsNameStartChar(char32_t c) {
    return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
           (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
    return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool IsXMLChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

/// `text` as XML character data, UTF-8, with & < > ' " and CR escaped.
std::string XMLText(std::u16string_view text) {
    std::string out;
    std::size_t start = 0;
    auto flush = [&](std::size_t end) { out += Utf16ToUtf8(text.substr(start, end - start)); };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* entity = nullptr;
        switch (text[i]) {
        case u'&':
            entity = "&amp;";
            break;
        case u'<':
            entity = "&lt;";
            break;
        case u'>':
            entity = "&gt;";
            break;
        case u'\'':
            entity = "&apos;";
            break;
        case u'"':
            entity = "&quot;";
            break;
        case u'\r':
            entity = "&#xD;";
            break;
        default:
            break;
        }
        if (entity != nullptr) {
            flush(i);
            out += entity;
            start = i + 1;
        }
    }
    flush(text.size());
    return out;
}

/// A script as the bytes of a PDF text string: one byte a character while every character
/// fits a byte, otherwise FE FF and UTF-16BE.
std::string ScriptBytes(std::u16string_view script) {
    for (char16_t c : script) {
        if (c > 0xFF) {
            return ToUnicodeBytes(script);
        }
    }
    std::string bytes;
    bytes.reserve(script.size());
    for (char16_t c : script) {
        bytes.push_back(static_cast<char>(c));
    }
    return bytes;
}

} // namespace

bool TzkDocEventJSAction::Any() const {
    return !FBeforeClose.empty() || !FBeforeSave.empty() || !FAfterSave.empty() ||
           !FBeforePrint.empty() || !FAfterPrint.empty();
}

bool IsXMLNCName(std::u16string_view name) {
    std::u32string cps;
    if (name.empty() || !DecodeUtf16(name, cps) || !IsNameStartChar(cps.front())) {
        return false;
    }
    for (char32_t c : cps) {
        if (!IsNameChar(c)) {
            return false;
        }
    }
    return true;
}

bool IsXMLText(std::u16string_view text) {
    std::u32string cps;
    bool valid = DecodeUtf16(text, cps);
    for (char32_t c : cps) {
        valid = valid && IsXMLChar(c);
    }
    return valid;
}

void CheckCustomDocInfo(const TzkPDFCustomDocInfo& info) {
    if (!IsXMLNCName(info.Name())) {
        throw EInvalidMetadata("The metadata name \"" + Utf16ToUtf8(info.Name()) +
                               "\" is not an XML name");
    }
    if (!IsXMLText(info.Value())) {
        throw EInvalidMetadata("The value of the metadata entry \"" + Utf16ToUtf8(info.Name()) +
                               "\" holds a character that XML does not allow");
    }
}

std::string MakeXMPPacket(const TzkPDFCustomDocInfoList& entries) {
    std::string p = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\r\n"
                    "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\r\n"
                    "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'\r\n"
                    "xmlns:iX='http://ns.adobe.com/iX/1.0/'>\r\n"
                    "\r\n";
    for (const auto& entry : entries) {
        CheckCustomDocInfo(*entry);
        const TSchemaInfo& schema = SchemaInfo(entry->Schema());
        const std::string element = std::string(schema.Prefix) + ":" + Utf16ToUtf8(entry->Name());
        p += "<rdf:Description about=''\r\n";
        p += "xmlns:" + std::string(schema.Prefix) + "='" + schema.Namespace + "'>\r\n";
        p += "<" + element + ">" + XMLText(entry->Value()) + "</" + element + ">\r\n";
        p += "</rdf:Description>\r\n\r\n";
    }
    p += "</rdf:RDF>\r\n</x:xmpmeta>\r\n<?xpacket end='w'?>";
    return p;
}

std::string MakeArchivalXMPPacket(const TzkArchivalMetadata& m) {
    // The packet header's begin attribute holds the byte-order mark in UTF-8.
    std::string p = "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\r\n"
                    "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\r\n"
                    "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\r\n";
    auto description = [&](const char* prefix, const char* ns, const std::string& body) {
        if (!body.empty()) {
            p += std::string("<rdf:Description rdf:about='' xmlns:") + prefix + "='" + ns +
                 "'>\r\n" + body + "</rdf:Description>\r\n";
        }
    };
    auto simple = [](const char* element, std::u16string_view value) {
        return IsBlankText(value)
                   ? std::string()
                   : std::string("<") + element + ">" + XMLText(value) + "</" + element + ">\r\n";
    };
    auto date = [](const char* element, const std::string& value) {
        return value.empty() ? std::string()
                             : std::string("<") + element + ">" + value + "</" + element + ">\r\n";
    };
    auto container = [](const char* element, const char* kind, const char* lang,
                        std::u16string_view value) {
        if (IsBlankText(value)) {
            return std::string();
        }
        return std::string("<") + element + "><rdf:" + kind + "><rdf:li" + lang + ">" +
               XMLText(value) + "</rdf:li></rdf:" + kind + "></" + element + ">\r\n";
    };
    description("pdfaid", "http://www.aiim.org/pdfa/ns/id/",
                "<pdfaid:part>1</pdfaid:part>\r\n<pdfaid:conformance>B</pdfaid:conformance>\r\n");
    description("dc", "http://purl.org/dc/elements/1.1/",
                container("dc:title", "Alt", " xml:lang='x-default'", m.Title) +
                    container("dc:creator", "Seq", "", m.Author) +
                    container("dc:description", "Alt", " xml:lang='x-default'", m.Subject));
    description("pdf", "http://ns.adobe.com/pdf/1.3/",
                simple("pdf:Producer", m.Producer) + simple("pdf:Keywords", m.Keywords));
    description("xmp", "http://ns.adobe.com/xap/1.0/",
                simple("xmp:CreatorTool", m.Creator) + date("xmp:CreateDate", m.CreateDate) +
                    date("xmp:ModifyDate", m.ModifyDate));
    p += "</rdf:RDF>\r\n</x:xmpmeta>\r\n";
    // Room for an editor to grow the packet in place, as XMP writers leave it.
    for (int line = 0; line < 20; ++line) {
        p += std::string(99, ' ') + "\n";
    }
    return p + "<?xpacket end='w'?>";
}

void TzkExPDFEngine::AddCustomDocInfo(std::unique_ptr<TzkPDFCustomDocInfo> info) {
    if (!info || !IsDocumentStarted()) {
        return;
    }
    CheckCustomDocInfo(*info);
    RefuseInArchival("custom metadata entries",
                     "6.7.8 and 6.7.9: properties outside the information dictionary's need "
                     "schemas of their own");
    FExDoc->FCstDocInfoList.push_back(std::move(info));
}

TzkExPDFEngine::TzkExPDFEngine() : FExDoc(std::make_unique<TzkExPDFDocumentState>()) {}

TzkExPDFEngine::~TzkExPDFEngine() = default;

const TzkPDFAnnotList& TzkExPDFEngine::AnnotList() const {
    return FExDoc->FAnnotList;
}

const TzkPDFFormFieldList& TzkExPDFEngine::FormFields() const {
    return FExDoc->FPDFFormFields;
}

const std::vector<std::unique_ptr<TzkPDFFont>>& TzkExPDFEngine::FormFontTable() const {
    return FExDoc->FFormFonts;
}

const TzkPDFCustomDocInfoList& TzkExPDFEngine::CustomDocInfoList() const {
    return FExDoc->FCstDocInfoList;
}

void TzkExPDFEngine::Start() {
    CheckArchivalMetadata(); // before the output opens: a refused document leaves no file
    TzkCustomPDFEngine::Start();
    *FExDoc = {};
    FDocEventJSAction.Clear();
}

void TzkExPDFEngine::Finish() {
    if (IsArchival()) {
        CheckArchivalMetadata(); // the scripts and information may have changed since Start
    }
    if (!FExDoc->FAnnotList.empty()) {
        WriteAnnots();
    }
    // Fields, and the fonts that free-text annotations name in their /DA, make the form.
    if (!FExDoc->FPDFFormFields.empty() || !FExDoc->FFormFonts.empty() ||
        !FExDoc->FDRFonts.empty()) {
        FExDoc->FAcroForms = GetNewObjNo();
        WriteFormFields();
    }
    if (IsArchival()) {
        WriteMetadata(MakeArchivalXMPPacket(ArchivalMetadata()));
    } else if (!FExDoc->FCstDocInfoList.empty()) {
        WriteMetadata(MakeXMPPacket(FExDoc->FCstDocInfoList));
    }
    if (FDocEventJSAction.Any()) {
        FExDoc->FDocEventJS = GetNewObjNo();
        WriteObj(GetDocEventJSDictionary(), FExDoc->FDocEventJS, true);
    }
    TzkCustomPDFEngine::Finish();
    *FExDoc = {};
}

void TzkExPDFEngine::CancelOutput() {
    *FExDoc = {};
    TzkCustomPDFEngine::CancelOutput();
}

void TzkExPDFEngine::WriteMetadata(const std::string& packet) {
    // Unfiltered, so that a reader finds the packet by its bytes (ISO 19005-1, 6.7.2, asks
    // it of PDF/A).
    FExDoc->FCstDocInfo = GetNewObjNo();
    WriteObj("/Type /Metadata\r\n/Subtype /XML\r\n/Length " +
                 std::to_string(StreamLength(std::ssize(packet))) + "\r\n",
             FExDoc->FCstDocInfo, false);
    TMemoryStream data;
    data.WriteString(packet);
    WriteStreamData(data, FExDoc->FCstDocInfo);
}

std::string TzkExPDFEngine::GetDocEventJSDictionary() {
    const std::pair<const char*, const std::u16string*> scripts[] = {
        {"/WP", &FDocEventJSAction.BeforePrint()}, {"/DP", &FDocEventJSAction.AfterPrint()},
        {"/WS", &FDocEventJSAction.BeforeSave()},  {"/DS", &FDocEventJSAction.AfterSave()},
        {"/WC", &FDocEventJSAction.BeforeClose()},
    };
    std::string body;
    for (const auto& [key, script] : scripts) {
        if (!script->empty()) {
            body += std::string(key) + " << /S /JavaScript/JS <" +
                    GetHexOfStr(WritePDFString(ScriptBytes(*script), FExDoc->FDocEventJS, 0)) +
                    "> >>\r\n";
        }
    }
    return body;
}

std::string TzkExPDFEngine::GetCatalogDictionary() {
    std::string s = TzkCustomPDFEngine::GetCatalogDictionary();
    if (FExDoc->FAcroForms > 0) {
        s += " /AcroForm " + MakeObjRef(FExDoc->FAcroForms);
    }
    if (FExDoc->FCstDocInfo > 0) {
        s += " /Metadata " + MakeObjRef(FExDoc->FCstDocInfo);
    }
    if (FExDoc->FDocEventJS > 0) {
        s += " /AA " + MakeObjRef(FExDoc->FDocEventJS);
    }
    return s;
}

} // namespace pressglint
