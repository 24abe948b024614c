// Throughput of the digests and ciphers, the RSA operations of 1024, 2048 and 4096 bits and the
// 512-bit Diffie-Hellman agreement.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pagepull/ssl/crypto/des.h"
#include "pagepull/ssl/crypto/dh.h"
#include "pagepull/ssl/crypto/md5.h"
#include "pagepull/ssl/crypto/rc4.h"
#include "pagepull/ssl/crypto/rsa.h"
#include "pagepull/ssl/crypto/sha1.h"
#include "pagepull/ssl/crypto/sha256.h"
#include "pagepull/ssl/crypto/sha512.h"

namespace {

// Times digests and ciphers over an 8192-byte buffer, RSA with a built-in 1024-bit key and with
// larger keys loaded from disk, and a Diffie-Hellman agreement. Cipher key schedules, signatures
// to verify and agreement parameters are prepared before the timed loops, so they do not count.
// Rsa1024 and LoadKey fill the same pair of key structures, with big-endian numbers right-aligned
// in fixed-size fields, and copy the public half from the private one.
constexpr size_t kBlock = 8192;

// The seed is the same in each run: byte i is i * 31 + 7 modulo 256, so 7, 38, 69 and, at i = 9,
// 286 - 256 = 30. Such output is predictable and fit for nothing but a benchmark.
RandomGenerator Seeded() {
    RandomGenerator generator;
    randomInit(generator);
    uint8_t seed[256];
    for (int i = 0; i < 256; ++i) seed[i] = uint8_t(i * 31 + 7);
    randomUpdate(generator, seed, sizeof seed);
    return generator;
}

void Md5(benchmark::State& state) {
    std::vector<uint8_t> data(kBlock, 0x61);
    uint8_t digest[kMd5Length];
    for (auto _ : state) {
        md5(data.data(), data.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlock);
}
BENCHMARK(Md5);

void Sha1(benchmark::State& state) {
    std::vector<uint8_t> data(kBlock, 0x61);
    uint8_t digest[kSha1Length];
    for (auto _ : state) {
        // Initialised inside the loop, so an iteration hashes one complete message and the cost of
        // setup and final padding is part of the result.
        Sha1Context ctx;
        sha1Init(ctx);
        sha1Update(ctx, data.data(), data.size());
        sha1Final(ctx, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlock);
}
BENCHMARK(Sha1);

void Sha256(benchmark::State& state) {
    std::vector<uint8_t> data(kBlock, 0x61);
    uint8_t digest[kSha256Length];
    for (auto _ : state) {
        Sha256Context ctx;
        sha256Init(ctx);
        sha256Update(ctx, data.data(), data.size());
        sha256Final(ctx, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlock);
}
BENCHMARK(Sha256);

void Sha512(benchmark::State& state) {
    std::vector<uint8_t> data(kBlock, 0x61);
    uint8_t digest[kSha512Length];
    for (auto _ : state) {
        Sha512Context ctx;
        sha512Init(ctx);
        sha512Update(ctx, data.data(), data.size());
        sha512Final(ctx, digest, sizeof digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlock);
}
BENCHMARK(Sha512);

void Rc4(benchmark::State& state) {
    std::vector<uint8_t> data(kBlock, 0x61);
    uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    Rc4State rc4;
    rc4SetKey(key, sizeof key, rc4);
    // The key is set once and the keystream runs on from one iteration to the next, over the
    // buffer's previous output. RC4 does the same work whatever the data, so this does not change
    // the timing.
    for (auto _ : state) {
        rc4Crypt(data.data(), data.size(), rc4);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlock);
}
BENCHMARK(Rc4);

void DesCbc(benchmark::State& state) {
    std::vector<uint8_t> data(kBlock, 0x61);
    uint8_t key[8] = {1, 35, 69, 103, 137, 171, 205, 239}, iv[8] = {};
    DesSchedule schedule;
    desKeySchedule(key, schedule);
    for (auto _ : state) {
        // Works in place. The length must be a multiple of the 8-byte DES block; 8192 / 8 = 1024
        // blocks leaves no remainder.
        desCbc(data.data(), data.data(), data.size(), schedule, iv, true);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlock);
}
BENCHMARK(DesCbc);

// A fixed 1024-bit key (e = 65537), so no key generation runs here.
struct Rsa1024 {
    RsaPrivateKey privateKey = {};
    RsaPublicKey publicKey = {};
    Rsa1024();
};

// Writes the number right-aligned with zeros in front: "010001" has n = 3 and fills the last three
// bytes of the field. The string needs two digits a byte and must not be longer than the field,
// because size - n is unsigned and would wrap.
void FromHex(uint8_t* field, size_t size, const char* hex) {
    size_t n = std::strlen(hex) / 2;
    std::memset(field, 0, size);
    for (size_t i = 0; i < n; ++i) {
        unsigned v;
        std::sscanf(hex + 2 * i, "%2x", &v);
        field[size - n + i] = uint8_t(v);
    }
}

Rsa1024::Rsa1024() {
    privateKey.bits = publicKey.bits = 1024;
    FromHex(privateKey.modulus, kRsaMaxLength,
            "b22cdafa7db3a433c7766a22de1b58dfa8009910249457906b1a0a01d1c8ec44a2d6cf7b6b960006"
            "5531af6a4caa660b3429590784b7dc16d9c8c64491bf3204c56ecb59c6aefc18608a2537cf265fb7"
            "5760d2952580e63845b81b0712d0e9b4e988dcd370b937c4a0d1155bc850652eb25d7acd81e324bc"
            "fb38ed9985df5951");
    FromHex(privateKey.exponent, kRsaMaxLength,
            "7197b34bfb93e9ddb10ec77fcf467414b3111e84722db8ddb3ca7812cce261ef2839f7316257d150"
            "384462e74c555e9549fe0a6a86ac893e703e565924ea56422ffe97af9962244675d3ebe92ab1deea"
            "bebd2aace0d6bcff2d138bfe24bdbc438eeb498955731922cc002d19eeb233ef6cbe91c21a918e77"
            "ab746f9e32a244a1");
    // The primes, their exponents and the coefficient are half as long as the modulus: 128 digits,
    // 64 bytes. They let the private operation work modulo each prime and combine the results, and
    // must all belong to the same modulus.
    FromHex(privateKey.prime[0], kRsaPrimeLength,
            "dc8a901f7cb0c9ba545d76f17340cfc4b4bc598d957642df36e8f7d3b9676f7970ca648cc55e59f8"
            "8301337dd8a26a8af9ff33401b23002c103054fdd954dad5");
    FromHex(privateKey.prime[1], kRsaPrimeLength,
            "ced2838ff6883129ac48b51b1f7407d683aa29897bc04b27e1bbf40c7cb1380d66bcd332910e174b"
            "4b6a6faec8a64795cec1ab554cd8f697f0ae9b9b417c8a8d");
    FromHex(privateKey.primeExponent[0], kRsaPrimeLength,
            "a81190b3ee3a6c016bb9aea362c9c98c868fe34f5acfbd368e8a0c1375ffb59c3eb07ee028a936b7"
            "845eadf701d90488d4ebff0aa3a390c603b0519502c2ffe1");
    FromHex(privateKey.primeExponent[1], kRsaPrimeLength,
            "39998f626cba89569dd0b1ff97c6ecd7e55b62ae1374fe7960f8c38326c704615717878a31b3c6f1"
            "0553e33ebe4af0ecdbe43c1f4983b349a5923b6c05d4f591");
    FromHex(privateKey.coefficient, kRsaPrimeLength,
            "4b4564fa536d2b3ad16dc1231bae1f6b87b587dfb9391d4fdaea47d443e31de8bc12244697f22fd2"
            "e87c1589ef65a519939597bad98e108ced54998799949ae0");
    FromHex(privateKey.publicExponent, kRsaMaxLength, "010001");
    // Both structures use the same field length and alignment, so whole fields can be copied,
    // leading zeros included.
    std::memcpy(publicKey.modulus, privateKey.modulus, kRsaMaxLength);
    std::memcpy(publicKey.exponent, privateKey.publicExponent, kRsaMaxLength);
}

// The key is decoded from its hex strings on the first call and shared by the 1024-bit benchmarks
// from then on.
const Rsa1024& Key() {
    static Rsa1024 key;
    return key;
}

// The public operation as a verifier runs it: a signature opened with the public key.
void RsaPublic1024(benchmark::State& state) {
    // An RSA signature is as long as the modulus: 1024 / 8 = 128 bytes.
    uint8_t data[36] = {1}, signature[128], out[128];
    size_t length;
    // Signed once before the clock runs, so the loop opens a signature with valid padding.
    rsaPrivateEncrypt(signature, &length, data, sizeof data, Key().privateKey);
    for (auto _ : state) {
        rsaPublicDecrypt(out, &length, signature, sizeof signature, Key().publicKey);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(RsaPublic1024);

void RsaPrivate1024(benchmark::State& state) {
    uint8_t data[36] = {1}, out[128];
    size_t outLength;
    for (auto _ : state) {
        rsaPrivateEncrypt(out, &outLength, data, sizeof data, Key().privateKey);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(RsaPrivate1024);

// Keys of 2048 and 4096 bits as OpenSSL wrote them (RSAPrivateKey in DER, rsaBITS.der) in
// the folder QUARTET_RSA_KEYS names; run.sh makes them. The fields are read from the nine
// INTEGERs of the SEQUENCE.
bool ReadDerLength(const std::vector<uint8_t>& der, size_t& at, size_t& length) {
    if (at >= der.size()) return false;
    // A first byte below 0x80 is the length itself. On return `at` stands on the first byte of the
    // contents.
    length = der[at++];
    if (length < 0x80) return true;
    // In the long form the low seven bits count the length bytes that follow, most significant
    // first: 82 04 A4 means two bytes and a length of 0x04A4 = 1188.
    size_t bytes = length & 0x7F;
    length = 0;
    for (size_t i = 0; i < bytes && at < der.size(); ++i) length = (length << 8) | der[at++];
    return at + length <= der.size();
}

// Returns false when the variable is unset, the file is absent or empty, or a field does not parse
// or fit, so the caller can skip its benchmark. After a failure the structures may hold some of
// the new fields and must not be used.
bool LoadKey(unsigned bits, RsaPrivateKey& privateKey, RsaPublicKey& publicKey) {
    const char* folder = std::getenv("QUARTET_RSA_KEYS");
    if (folder == nullptr) return false;
    std::ifstream in(std::string(folder) + "/rsa" + std::to_string(bits) + ".der",
                     std::ios::binary);
    std::vector<uint8_t> der((std::istreambuf_iterator<char>(in)), {});
    // Starts at 1 to step over the SEQUENCE tag. Reading the SEQUENCE length then leaves `at` on
    // the first INTEGER.
    size_t at = 1, length;
    if (der.empty() || !ReadDerLength(der, at, length)) return false;
    struct Field {
        uint8_t* bytes;  // null for the version
        size_t size;
    };
    // The rows follow the order of the INTEGERs in RSAPrivateKey: version, modulus, public
    // exponent, private exponent, two primes, their exponents, coefficient. Swapping two rows of
    // equal size would load a wrong key without an error.
    const Field fields[9] = {{nullptr, 0},
                             {privateKey.modulus, kRsaMaxLength},
                             {privateKey.publicExponent, kRsaMaxLength},
                             {privateKey.exponent, kRsaMaxLength},
                             {privateKey.prime[0], kRsaPrimeLength},
                             {privateKey.prime[1], kRsaPrimeLength},
                             {privateKey.primeExponent[0], kRsaPrimeLength},
                             {privateKey.primeExponent[1], kRsaPrimeLength},
                             {privateKey.coefficient, kRsaPrimeLength}};
    for (const Field& field : fields) {
        ++at;  // the INTEGER tag
        if (!ReadDerLength(der, at, length)) return false;
        const uint8_t* value = der.data() + at;
        // Moves past the whole INTEGER before the zeros are stripped, since stripping shortens
        // `length`.
        at += length;
        // DER puts a zero byte before a positive number whose top bit is set, so a 4096-bit
        // modulus arrives as 513 bytes. Without the strip it would be measured one byte too long.
        for (; length > 0 && *value == 0; --length) ++value;
        if (field.bytes == nullptr) continue;
        if (length > field.size) return false;
        // Clearing comes first because the caller's structures are reused: a 2048-bit number
        // loaded after a 4096-bit one would otherwise keep the old upper bytes in front of it.
        std::memset(field.bytes, 0, field.size);
        std::memcpy(field.bytes + field.size - length, value, length);
    }
    privateKey.bits = publicKey.bits = bits;
    std::memcpy(publicKey.modulus, privateKey.modulus, kRsaMaxLength);
    std::memcpy(publicKey.exponent, privateKey.publicExponent, kRsaMaxLength);
    return true;
}

// Shared body of both directions. The keys are static but loaded again on each call, since the
// benchmark library may call it several times and with another size.
void RsaLarger(benchmark::State& state, bool sign) {
    unsigned bits = unsigned(state.range(0));
    static RsaPrivateKey privateKey;
    static RsaPublicKey publicKey;
    if (!LoadKey(bits, privateKey, publicKey)) {
        state.SkipWithError("no key files: set QUARTET_RSA_KEYS (run.sh does)");
        return;
    }
    uint8_t data[36] = {1}, signature[kRsaMaxLength], out[kRsaMaxLength];
    size_t length;
    // Made in both modes, though only the public loop reads it: that loop needs a signature from
    // the same key.
    rsaPrivateEncrypt(signature, &length, data, sizeof data, privateKey);
    for (auto _ : state) {
        if (sign) {
            rsaPrivateEncrypt(out, &length, data, sizeof data, privateKey);
        } else {
            // Passes the key's own length, 2048 / 8 = 256 bytes, and not the size of the buffer,
            // which is made for the largest key.
            rsaPublicDecrypt(out, &length, signature, bits / 8, publicKey);
        }
        benchmark::DoNotOptimize(out);
    }
}

void RsaPublic(benchmark::State& state) {
    RsaLarger(state, false);
}
BENCHMARK(RsaPublic)->Arg(2048)->Arg(4096);

void RsaPrivate(benchmark::State& state) {
    RsaLarger(state, true);
}
BENCHMARK(RsaPrivate)->Arg(2048)->Arg(4096);

void DhAgree512(benchmark::State& state) {
    RandomGenerator generator = Seeded();
    // Parameter generation is slow, so the parameters are static and generated only while
    // primeLength is zero; repeated calls by the library reuse them. A 512-bit number fills 64
    // bytes, the size of the buffers here.
    static uint8_t prime[64], base[64];
    static DhParams params = {prime, 0, base, 0};
    if (params.primeLength == 0) dhGenerateParams(params, 512, 475, generator);
    uint8_t publicA[64], privateA[64], publicB[64], privateB[64], agreed[64];
    // Both sides must be set up from the same parameters, or their agreed values would differ.
    dhSetup(publicA, privateA, sizeof privateA, params, generator);
    dhSetup(publicB, privateB, sizeof privateB, params, generator);
    for (auto _ : state) {
        // One side of the exchange: A's private value with B's public one. The inputs stay
        // unchanged, so each iteration repeats the same computation.
        dhAgree(agreed, publicB, privateA, sizeof privateA, params);
        benchmark::DoNotOptimize(agreed);
    }
}
BENCHMARK(DhAgree512);

}  // namespace

BENCHMARK_MAIN();
