/*
 * Wipes through explicit_bzero, because a plain memset on a dying object may be optimised out.
 */
#include "pagepull/ssl/crypto/wipe.h"

#include <string.h>

void secureWipe(void* data, size_t length) {
    explicit_bzero(data, length);
}
