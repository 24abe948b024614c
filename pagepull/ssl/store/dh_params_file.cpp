/*
 * Supplies the Diffie-Hellman group, read from a file if that holds a usable one, otherwise
 * generated and written there for later runs. The file holds two little-endian 32-bit lengths,
 * then prime and generator.
 */
#include "pagepull/ssl/store/dh_params_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "pagepull/ssl/crypto/random.h"
#include "pagepull/ssl/crypto/wipe.h"
#include "pagepull/ssl/ssl_result.h"
#include "pagepull/ssl/store/little_endian.h"
#include "pagepull/ssl/store/session_cache_file.h"
#include "platform/random/random_bytes.h"

namespace {

constexpr unsigned kPrimeBits = 512;
constexpr unsigned kSubprimeBits = 475;
constexpr uint32_t kGeneratedLength = kPrimeBits / 8;

bool readExactly(int fd, uint8_t* out, size_t count) {
    while (count > 0) {
        ssize_t got = ::read(fd, out, count);
        // A read may deliver less than asked, hence the loop; end of file before count bytes is a
        // failure like an error.
        if (got <= 0) return false;
        out += got;
        count -= size_t(got);
    }
    return true;
}

bool readGroup(const std::string& path, DhParamsFile& file) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    uint8_t lengths[8];
    bool read = readExactly(fd, lengths, sizeof lengths);
    uint32_t p = read ? getLittle32(lengths) : 0;
    uint32_t g = read ? getLittle32(lengths + 4) : 0;
    // Both lengths are checked before they are used as read sizes for the fixed arrays.
    read = read && p > 0 && p <= kDhMaxLength && g > 0 && g <= kDhMaxLength &&
           readExactly(fd, file.prime, p) && readExactly(fd, file.generator, g);
    ::close(fd);
    if (!read) return false;
    // Set only after everything was read, so a failed read leaves the lengths alone.
    file.params.primeLength = p;
    file.params.generatorLength = g;
    return true;
}

bool generateGroup(DhParamsFile& file) {
    uint8_t seed[kRandomSeedBytes];
    if (!quartet::RandomBytes(seed, sizeof seed)) return false;
    RandomGenerator generator;
    randomInit(generator);
    randomUpdate(generator, seed, sizeof seed);
    secureWipeObject(seed);
    file.params.primeLength = file.params.generatorLength = kGeneratedLength;
    bool made = dhGenerateParams(file.params, kPrimeBits, kSubprimeBits, generator) == 0;
    randomClear(generator);
    return made;
}

}  // namespace

int loadDhParams(const std::string& path, DhParamsFile& file) {
    if (readGroup(path, file)) return 0;
    std::vector<uint8_t> bytes;
    if (generateGroup(file)) {
        // A generated file has 8 + 64 + 64 = 136 bytes.
        putLittle32(bytes, kGeneratedLength);
        putLittle32(bytes, kGeneratedLength);
        bytes.insert(bytes.end(), file.prime, file.prime + kGeneratedLength);
        bytes.insert(bytes.end(), file.generator, file.generator + kGeneratedLength);
        if (replaceFile(path, bytes)) return 0;
    }
    // Also reached when a group was made but could not be stored. The zero length makes
    // sendDhKeyExchange refuse these parameters.
    file.params.primeLength = file.params.generatorLength = 0;
    return errIo;
}
