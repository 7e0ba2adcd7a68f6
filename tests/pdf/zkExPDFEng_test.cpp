// The extended engine: the custom XMP metadata stream and the document scripts.

#include "PdfEngineFixture.h"
#include "pdf/zkPDFUtils.h"

namespace pressglint::test {
namespace {

using TzkExPDFEngineTest = PdfEngineTest;

// Makes an entry owned by the caller, ready to be moved into a list or an engine. It does not
// check the name: the tests build entries with invalid names, and the error comes only from
// MakeXMPPacket or AddCustomDocInfo.
std::unique_ptr<TzkPDFCustomDocInfo> Entry(TzkCustomDocInfoSchema schema, std::u16string name,
                                           std::u16string value) {
    return std::make_unique<TzkPDFCustomDocInfo>(schema, std::move(name), std::move(value));
}

TEST(XMPPacket, LayoutOfOneEntry) {
    TzkPDFCustomDocInfoList list;
    list.push_back(Entry(TzkCustomDocInfoSchema::schDublinCore, u"source", u"scan"));
    // The packet is compared as a whole, so a change to any line, to the order or to a line end
    // shows here. The schema supplies both the namespace declaration and the prefix of the
    // element, here dc.
    EXPECT_EQ(MakeXMPPacket(list),
              "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\r\n"
              "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\r\n"
              "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'\r\n"
              "xmlns:iX='http://ns.adobe.com/iX/1.0/'>\r\n"
              "\r\n"
              "<rdf:Description about=''\r\n"
              "xmlns:dc='http://purl.org/dc/elements/1.1/'>\r\n"
              "<dc:source>scan</dc:source>\r\n"
              "</rdf:Description>\r\n"
              "\r\n"
              "</rdf:RDF>\r\n"
              "</x:xmpmeta>\r\n"
              "<?xpacket end='w'?>");
}

TEST(XMPPacket, SchemasValuesEscapedAsUtf8) {
    // The closing bracket belongs to the text that is looked for, so each declaration has to be
    // the last attribute of its description element.
    const std::pair<TzkCustomDocInfoSchema, const char*> schemas[] = {
        {TzkCustomDocInfoSchema::schAdobePDF, "xmlns:pdf='http://ns.adobe.com/pdf/1.3/'>"},
        {TzkCustomDocInfoSchema::schBasic, "xmlns:xmp='http://ns.adobe.com/xap/1.0/'>"},
        {TzkCustomDocInfoSchema::schDublinCore, "xmlns:dc='http://purl.org/dc/elements/1.1/'>"},
        {TzkCustomDocInfoSchema::schJobTicket, "xmlns:xmpBJ='http://ns.adobe.com/xap/1.0/bj/'>"},
        {TzkCustomDocInfoSchema::schRightsManagement,
         "xmlns:xmpRights='http://ns.adobe.com/xap/1.0/rights/'>"},
        {TzkCustomDocInfoSchema::schPagedText, "xmlns:xmpTPg='http://ns.adobe.com/xap/1.0/t/pg/'>"},
    };
    for (const auto& [schema, declaration] : schemas) {
        TzkPDFCustomDocInfoList list;
        list.push_back(Entry(schema, u"Name", u"v"));
        EXPECT_NE(MakeXMPPacket(list).find(declaration), std::string::npos) << declaration;
    }
    // Values go in as UTF-16 and come out as UTF-8; the emoji, a surrogate pair, becomes the four
    // bytes F0 9F 98 80. The carriage return has to be written as a character reference, because
    // an XML parser turns a raw CR LF into a single line feed. Line feed and tab stay as they are.
    const std::pair<std::u16string, std::string> values[] = {
        {u"a & b", "a &amp; b"},
        {u"<tag>", "&lt;tag&gt;"},
        {u"it's \"quoted\"", "it&apos;s &quot;quoted&quot;"},
        {u"\u00FCber \u65E5\u672C \U0001F600", "\xC3\xBC"
                                               "ber \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"},
        {u"line\r\nnext\ttab", "line&#xD;\nnext\ttab"},
    };
    for (const auto& [value, written] : values) {
        TzkPDFCustomDocInfoList list;
        list.push_back(Entry(TzkCustomDocInfoSchema::schAdobePDF, u"Keywords", value));
        EXPECT_NE(MakeXMPPacket(list).find("<pdf:Keywords>" + written + "</pdf:Keywords>"),
                  std::string::npos)
            << written;
    }
}

TEST(XMPPacket, OnlyXMLNamesAndCharacters) {
    for (std::u16string_view name :
         {u"Producer", u"_x", u"\u00E9t\u00E9", u"a-b.c1", u"\u65E5\u672C", u"x\u00B7y"}) {
        EXPECT_TRUE(IsXMLNCName(name)) << Utf16ToUtf8(name);
    }
    const std::u16string badNames[] = {
        u"",       u"1a", u"a:b", u"a b", u"-a",
        u".a",     u"a>", u"a&b", u"a'b", std::u16string(1, 0xD800),
        u"\u00D7", // multiplication sign
    };
    for (const auto& name : badNames) {
        EXPECT_FALSE(IsXMLNCName(name)) << Utf16ToUtf8(name);
        TzkPDFCustomDocInfoList list;
        list.push_back(Entry(TzkCustomDocInfoSchema::schAdobePDF, name, u"v"));
        EXPECT_THROW(MakeXMPPacket(list), EInvalidMetadata);
    }
    // A control character, half a surrogate pair and U+FFFE are not XML characters. XML 1.0 cannot
    // express them as references either, so the packet is refused instead of being escaped.
    for (const std::u16string& value :
         {std::u16string(u"a\u0001b"), std::u16string(1, 0xDC00), std::u16string(u"\uFFFE")}) {
        TzkPDFCustomDocInfoList list;
        list.push_back(Entry(TzkCustomDocInfoSchema::schAdobePDF, u"Name", value));
        EXPECT_THROW(MakeXMPPacket(list), EInvalidMetadata);
    }
}

TEST_F(TzkExPDFEngineTest, MetadataStreamIsWellFormedXMP) {
    TzkPDFEngine e;
    Configure(e, Dir.File("doc"));
    // Added before BeginDoc, which empties the list. The check further down that "before" is
    // missing from the packet depends on this order.
    e.AddCustomDocInfo(Entry(TzkCustomDocInfoSchema::schAdobePDF, u"Keywords", u"before"));
    e.BeginDoc();
    e.AddCustomDocInfo(Entry(TzkCustomDocInfoSchema::schAdobePDF, u"Keywords",
                             u"Tom & Jerry <\"best\"> it's \u00FCber \u65E5\u672C"));
    // The name is checked when the entry is added, not only when the packet is written, and the
    // message has to quote it. The refused entry is not kept: the count below is two, the valid
    // entries added since BeginDoc.
    try {
        e.AddCustomDocInfo(Entry(TzkCustomDocInfoSchema::schBasic, u"not a name", u"x"));
        ADD_FAILURE() << "a name with a space was accepted";
    } catch (const EInvalidMetadata& err) {
        EXPECT_NE(err.Message().find("not a name"), std::string::npos);
    }
    e.AddCustomDocInfo(Entry(TzkCustomDocInfoSchema::schDublinCore, u"source", u"scanner"));
    EXPECT_EQ(e.CustomDocInfoList().size(), 2u);
    e.EndDoc();
    const std::string pdf = ReadFileText(Path());
    ASSERT_TRUE(QpdfCheck(Path()));

    // Metadata is object 9, after the page's three; the catalog points at it.
    EXPECT_NE(ObjectText(pdf, 1).find("/ViewerPreferences << >> /Metadata 9 0 R\r\n"),
              std::string::npos);
    const std::string packet = StreamData(pdf, 9);
    // Checks that /Length is the number of bytes in the stream. With a length of three digits this
    // header is exactly 70 bytes long, up to where the data begins.
    EXPECT_EQ(ObjectText(pdf, 9).substr(0, 70),
              ("9 0 obj\r\n<<\r\n/Type /Metadata\r\n/Subtype /XML\r\n/Length " +
               std::to_string(packet.size()) + "\r\n>>\r\nstream\r\n")
                  .substr(0, 70));
    EXPECT_EQ(packet.find("before"), std::string::npos);

    const CommandResult meta = test::Run({"pdfinfo", "-meta", Path()});
    ASSERT_EQ(meta.ExitCode, 0) << meta.Errors;
    // The packet has to be found unchanged in what pdfinfo prints, which shows that a reader gets
    // to it through the catalog.
    EXPECT_NE(meta.Output.find(packet), std::string::npos) << meta.Output;
    const std::string xml = Dir.File("meta.xml");
    WriteFileText(xml, packet);
    const CommandResult wellFormed = test::Run({"xmllint", "--noout", xml});
    EXPECT_EQ(wellFormed.ExitCode, 0) << wellFormed.Errors;
    // local-name() matches the element without its prefix, so the pdf namespace need not be
    // registered with xmllint.
    const CommandResult value =
        test::Run({"xmllint", "--xpath", "string(//*[local-name()='Keywords'])", xml});
    // The string is split after \xBC because a hex escape takes in all hex digits that follow, and
    // the b of "ber" is one. The line feed at the end is added by xmllint.
    EXPECT_EQ(value.Output, "Tom & Jerry <\"best\"> it's \xC3\xBC"
                            "ber \xE6\x97\xA5\xE6\x9C\xAC\n")
        << value.Errors;
}

TEST_F(TzkExPDFEngineTest, NoMetadataWithoutEntries) {
    TzkPDFEngine e;
    Configure(e, Dir.File("doc"));
    const std::string pdf = WriteDoc(e);
    // Without entries or scripts the catalog must not mention them at all; even an empty object
    // would show up here.
    EXPECT_EQ(pdf.find("/Metadata"), std::string::npos);
    EXPECT_EQ(pdf.find("/AA"), std::string::npos);
}

TEST_F(TzkExPDFEngineTest, DocumentScripts) {
    TzkPDFEngine e;
    Configure(e, Dir.File("doc"));
    // Set too early on purpose: scripts count only when they are set between BeginDoc and EndDoc.
    e.DocEventJSAction().SetBeforeClose(u"app.alert('discarded');");
    e.BeginDoc();
    EXPECT_TRUE(e.DocEventJSAction().BeforeClose().empty()); // Start empties them
    // The euro sign, U+20AC, is what forces the Unicode form. The ü alone, U+00FC, would still fit
    // into one byte.
    const std::u16string print = u"app.alert('Drucken f\u00FCr 5 \u20AC');";
    e.DocEventJSAction().SetBeforePrint(print);
    e.DocEventJSAction().SetAfterSave(u"app.alert(\"saved\");");
    e.DocEventJSAction().SetBeforeClose(u"x = 1;");
    e.EndDoc();
    const std::string pdf = ReadFileText(Path());
    ASSERT_TRUE(QpdfCheck(Path()));
    // Number 9 is the next free object after the page's, the one the metadata stream takes in the
    // test above; this document has no metadata.
    EXPECT_NE(ObjectText(pdf, 1).find("/ViewerPreferences << >> /AA 9 0 R\r\n"), std::string::npos);
    // A script with a character above 255 becomes a Unicode text string; the others stay one
    // byte a character.
    EXPECT_EQ(ObjectText(pdf, 9),
              "9 0 obj\r\n<<\r\n/WP << /S /JavaScript/JS <" + GetHexOfStr(ToUnicodeBytes(print)) +
                  "> >>\r\n/DS << /S /JavaScript/JS <" + GetHexOfStr("app.alert(\"saved\");") +
                  "> >>\r\n/WC << /S /JavaScript/JS <" + GetHexOfStr("x = 1;") +
                  "> >>\r\n>>\r\nendobj\r\n");
    // qpdf reads the Unicode string back.
    const CommandResult r = test::Run({"qpdf", "--json", "--json-key=qpdf", Path()});
    EXPECT_NE(r.Output.find("u:app.alert('Drucken f\xC3\xBCr 5 \xE2\x82\xAC');"), std::string::npos)
        << r.Output;

    // Latin-1 characters keep their single byte.
    TzkPDFEngine e2;
    // Writes over the first document, whose text has already been read.
    Configure(e2, Dir.File("doc"));
    e2.BeginDoc();
    // f, ü and r are the bytes 66, FC and 72, with no byte order mark before them. This script
    // goes to /DP, where BeforePrint above went to /WP.
    e2.DocEventJSAction().SetAfterPrint(u"f\u00FCr");
    e2.EndDoc();
    EXPECT_NE(ReadFileText(Path()).find("/DP << /S /JavaScript/JS <66FC72> >>"), std::string::npos);
}

} // namespace
} // namespace pressglint::test
