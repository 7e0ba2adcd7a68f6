// The primitives of the security handler: MD5 (RFC 1321) and RC4.
#include "pdf/zkPDFCrypt3.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace pressglint {

namespace {

// Per-round shift amounts and the sine-derived constants of RFC 1321, section 3.4.
constexpr std::array<std::uint32_t, 64> CShift{
    7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
    14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
    4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

constexpr std::array<std::uint32_t, 64> CSine{
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

} // namespace

void TzkMD5::Reset() {
    FState = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    FCount = 0;
    FBuffer.fill(0);
}

void TzkMD5::Transform(const std::uint8_t* block) {
    std::array<std::uint32_t, 16> x{};
    for (std::size_t i = 0; i < 16; ++i) {
        x[i] = std::uint32_t{block[i * 4]} | (std::uint32_t{block[i * 4 + 1]} << 8) |
               (std::uint32_t{block[i * 4 + 2]} << 16) | (std::uint32_t{block[i * 4 + 3]} << 24);
    }
    std::uint32_t a = FState[0], b = FState[1], c = FState[2], d = FState[3];
    for (std::size_t i = 0; i < 64; ++i) {
        std::uint32_t f = 0;
        std::size_t g = 0;
        switch (i / 16) {
        case 0:
            f = (b & c) | (~b & d);
            g = i;
            break;
        case 1:
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
            break;
        }
        const std::uint32_t rotated =
            std::rotl(a + f + CSine[i] + x[g], static_cast<int>(CShift[i]));
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    }
    FState[0] += a;
    FState[1] += b;
    FState[2] += c;
    FState[3] += d;
}

void TzkMD5::Update(const void* data, std::size_t size) {
    const auto* in = static_cast<const std::uint8_t*>(data);
    std::size_t used = static_cast<std::size_t>(FCount % 64);
    FCount += size;
    if (used != 0) {
        const std::size_t take = std::min(size, 64 - used);
        std::memcpy(FBuffer.data() + used, in, take);
        in += take;
        size -= take;
        used += take;
        if (used < 64) {
            return;
        }
        Transform(FBuffer.data());
    }
    for (; size >= 64; in += 64, size -= 64) {
        Transform(in);
    }
    if (size != 0) {
        std::memcpy(FBuffer.data(), in, size);
    }
}

TzkMD5::TDigest TzkMD5::Final() {
    const std::uint64_t bits = FCount * 8;
    const std::uint8_t pad = 0x80;
    Update(&pad, 1);
    const std::uint8_t zero = 0;
    while (FCount % 64 != 56) {
        Update(&zero, 1);
    }
    std::array<std::uint8_t, 8> length{};
    for (std::size_t i = 0; i < 8; ++i) {
        length[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    Update(length.data(), length.size());
    TDigest digest{};
    for (std::size_t i = 0; i < 16; ++i) {
        digest[i] = static_cast<std::uint8_t>(FState[i / 4] >> (8 * (i % 4)));
    }
    Reset();
    return digest;
}

TzkMD5::TDigest TzkMD5::Digest(const void* data, std::size_t size) {
    TzkMD5 md5;
    md5.Update(data, size);
    return md5.Final();
}

// RC4 as published: key scheduling, then one key-stream byte per data byte.
TzkRC4::TzkRC4(std::span<const std::uint8_t> key) {
    if (key.empty() || key.size() > 256) {
        throw ERangeError("RC4 key length out of range");
    }
    for (std::size_t i = 0; i < 256; ++i) {
        FInitial[i] = static_cast<std::uint8_t>(i);
    }
    std::uint8_t j = 0;
    for (std::size_t i = 0; i < 256; ++i) {
        j = static_cast<std::uint8_t>(j + FInitial[i] + key[i % key.size()]);
        std::swap(FInitial[i], FInitial[j]);
    }
    Reset();
}

void TzkRC4::Reset() {
    FState = FInitial;
    FI = 0;
    FJ = 0;
}

void TzkRC4::Crypt(const std::uint8_t* source, std::uint8_t* dest, std::size_t size) {
    std::uint8_t i = FI, j = FJ;
    for (std::size_t k = 0; k < size; ++k) {
        i = static_cast<std::uint8_t>(i + 1);
        j = static_cast<std::uint8_t>(j + FState[i]);
        std::swap(FState[i], FState[j]);
        dest[k] = source[k] ^ FState[static_cast<std::uint8_t>(FState[i] + FState[j])];
    }
    FI = i;
    FJ = j;
}

} // namespace pressglint
