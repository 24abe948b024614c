/*
 * Stretches the master key, challenge and connection ID into the requested number of key bytes,
 * one MD5 block per round.
 */
#include "pagepull/ssl/ssl2/key_material.h"

#include <cstring>

#include "pagepull/ssl/crypto/md5.h"
#include "pagepull/ssl/crypto/wipe.h"

void deriveKeyMaterial2(ByteRange masterKey, ByteRange challenge, ByteRange connectionId,
                        uint8_t* out, uint32_t length) {
    for (uint32_t done = 0, round = 0; done < length; ++round) {
        // Ten rounds use up the digits '0' to '9', hence the limit of 10 * 16 = 160 bytes.
        const uint8_t digit = uint8_t('0' + round);
        Md5Context md5;
        md5Init(md5);
        md5Update(md5, masterKey.data, masterKey.length);
        md5Update(md5, &digit, 1);
        md5Update(md5, challenge.data, challenge.length);
        md5Update(md5, connectionId.data, connectionId.length);
        uint8_t block[kMd5Length];
        md5Final(md5, block);
        // For 40 bytes the rounds give 16, 16 and 8.
        uint32_t take = length - done < kMd5Length ? length - done : uint32_t(kMd5Length);
        std::memcpy(out + done, block, take);
        secureWipeObject(block);
        done += take;
    }
}
