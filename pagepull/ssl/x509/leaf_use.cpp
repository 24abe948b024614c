/*
 * Checks that an end entity's certificate permits the handshake role its key is about to play. The
 * key size is tested first, then keyUsage, then extendedKeyUsage, and the first refusal is
 * returned. An absent usage extension sets no limit, which is why each test begins with its has
 * flag.
 */
#include "pagepull/ssl/x509/leaf_use.h"

#include <string>

#include "pagepull/ssl/failure_reason.h"
#include "pagepull/ssl/ssl_result.h"
#include "pagepull/ssl/x509/chain.h"
#include "pagepull/ssl/x509/extensions.h"

int checkLeafUse(const Certificate& leaf, LeafUse use) {
    const bool server = use != LeafUse::clientSignature;
    if (int result = checkKeySize(leaf, server ? "the server's key" : "the client's key")) {
        return result;
    }
    CertificateExtensions extensions;
    if (int result = readExtensions(leaf, &extensions)) return result;
    const std::string named = "certificate '" + nameText(leaf.subject) + "'";
    const bool encipher = use == LeafUse::serverKeyEncipherment;
    const uint16_t needed = encipher ? keyUsageKeyEncipherment : keyUsageDigitalSignature;
    // With only digitalSignature set, keyUsage is 1; key encipherment needs 4, and 1 & 4 is 0, so
    // the certificate is refused.
    if (extensions.hasKeyUsage && (extensions.keyUsage & needed) == 0) {
        return failBecause(errCertRejected,
                           named + " does not allow its key to be used for " +
                               (encipher ? "key encipherment" : "digital signatures"));
    }
    // anyExtendedKeyUsage satisfies either side; otherwise the purpose must match the side that
    // owns the key.
    if (extensions.hasExtendedKeyUsage && !extensions.anyExtendedKeyUsage &&
        !(server ? extensions.serverAuth : extensions.clientAuth)) {
        return failBecause(errCertRejected, named + " is not meant for " +
                                                (server ? "servers" : "clients") +
                                                " (its extendedKeyUsage lacks " +
                                                (server ? "serverAuth)" : "clientAuth)"));
    }
    return 0;
}
