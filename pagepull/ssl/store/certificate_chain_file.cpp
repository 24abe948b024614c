/*
 * Fills the context with what a server presents: its own certificate chain from a file, and the
 * built-in roots' names as acceptable CAs. Each loader stops at the first failure and returns its
 * code.
 */
#include "pagepull/ssl/store/certificate_chain_file.h"

#include <vector>

#include "pagepull/ssl/engine/engine.h"
#include "pagepull/ssl/ssl_result.h"
#include "pagepull/ssl/store/file_start.h"
#include "pagepull/ssl/x509/builtin_roots.h"

namespace {

constexpr size_t kMaxFile = 10240;
constexpr size_t kLengthBytes = 3;

}  // namespace

int loadCertificateChain(const std::string& path, SslContext& ctx) {
    std::vector<uint8_t> bytes(kMaxFile);
    size_t length;
    if (!readFileStart(path, bytes.data(), bytes.size(), &length)) return errIo;
    for (size_t at = 0; at < length;) {
        if (length - at < kLengthBytes) return errBadEncoding;
        uint32_t size = uint32_t(bytes[at]) << 16 | uint32_t(bytes[at + 1]) << 8 | bytes[at + 2];
        at += kLengthBytes;
        // Compared with what is left, so a huge length cannot wrap the sum of position and size.
        if (size > length - at) return errBadEncoding;
        if (int result = addOwnCertificate(ctx, size, bytes.data() + at, true, false)) {
            return result;
        }
        at += size;
    }
    // Verified only once all entries are in, because the check needs the chain from root to leaf.
    return verifyChain(ctx.ownChain, ChainClock{ctx.timeHook, ctx.convertTimeHook, ctx.userData});
}

int addBuiltInCaNames(SslContext& ctx) {
    for (const BuiltInRoot& root : builtInRoots()) {
        if (int result = addCaName(ctx, root.subject.length, root.subject.data)) return result;
    }
    return 0;
}
