#include "PdfEngineFixture.h"

#include <zlib.h>

namespace pressglint::test {

std::string Inflate(const std::string& data) {
    z_stream zs{};
    EXPECT_EQ(inflateInit(&zs), Z_OK);
    std::string out;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    char buf[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buf, sizeof buf - zs.avail_out);
    }
    EXPECT_EQ(rc, Z_STREAM_END) << "not a complete zlib stream";
    EXPECT_EQ(zs.avail_in, 0u) << "bytes after the zlib stream";
    inflateEnd(&zs);
    return out;
}

std::string ObjectText(const std::string& pdf, int objNo) {
    const std::string head = "\n" + std::to_string(objNo) + " 0 obj\r\n";
    const std::size_t at = pdf.find(head);
    if (at == std::string::npos) {
        ADD_FAILURE() << "object " << objNo << " not found";
        return {};
    }
    const std::size_t end = pdf.find("endobj\r\n", at);
    return pdf.substr(at + 1, end == std::string::npos ? std::string::npos : end + 8 - at - 1);
}

std::string StreamData(const std::string& pdf, int objNo) {
    const std::string obj = ObjectText(pdf, objNo);
    const std::size_t start = obj.find(">>\r\nstream\r\n");
    const std::size_t end = obj.rfind("\r\nendstream\r\n");
    if (start == std::string::npos || end == std::string::npos) {
        ADD_FAILURE() << "object " << objNo << " is not a stream";
        return {};
    }
    return obj.substr(start + 12, end - start - 12);
}

std::string DictionaryBody(const std::string& pdf, int objNo) {
    const std::string obj = ObjectText(pdf, objNo);
    const std::size_t start = obj.find("<<\r\n");
    const std::size_t end = obj.rfind("\r\n>>");
    if (start == std::string::npos || end == std::string::npos) {
        return obj;
    }
    return obj.substr(start + 4, end - start - 4);
}

std::string FromHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

} // namespace pressglint::test
