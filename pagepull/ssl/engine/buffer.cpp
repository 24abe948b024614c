/*
 * Gets, resizes, wipes and returns memory blocks through the context's hooks, and builds
 * certificate chains whose nodes and DER copies are such blocks.
 */
#include "pagepull/ssl/engine/buffer.h"

#include <cstring>

#include "pagepull/ssl/ssl_result.h"

int allocBuffer(SslContext& ctx, BufferRecord& record, uint32_t length) {
    record.length = length;
    record.pointer = nullptr;
    // The hook learns the wanted size from record.length and leaves the block in record.pointer,
    // so a null pointer counts as failure even when it returns 0.
    if (ctx.allocHook(&record) != 0 || record.pointer == nullptr) {
        record = BufferRecord{};
        return errNoMemory;
    }
    return 0;
}

int resizeBuffer(SslContext& ctx, BufferRecord& record, uint32_t length) {
    if (record.pointer == nullptr) return allocBuffer(ctx, record, length);
    if (ctx.reallocHook(&record, length) != 0) return errNoMemory;
    // Updated only after the hook succeeded, because freeBuffer wipes as many bytes as this says.
    record.length = length;
    return 0;
}

int copyToBuffer(SslContext& ctx, BufferRecord& record, const uint8_t* bytes, uint32_t length) {
    if (int result = allocBuffer(ctx, record, length)) return result;
    if (length > 0) std::memcpy(record.pointer, bytes, length);
    return 0;
}

void freeBuffer(SslContext& ctx, BufferRecord& record) {
    if (record.pointer != nullptr) {
        secureWipe(record.pointer, record.length);
        ctx.freeHook(&record);
    }
    // An emptied record makes a second free do nothing.
    record = BufferRecord{};
}

int appendCertificate(SslContext& ctx, ChainNode** chain, const uint8_t* der, uint32_t length,
                      bool prepend) {
    ChainNode* node;
    if (int result = allocObject(ctx, &node)) return result;
    int result = copyToBuffer(ctx, node->der, der, length);
    // Decodes the node's own copy, since the certificate keeps pointing into those bytes.
    if (result == 0) result = decodeCertificate(length, node->der.pointer, &node->certificate);
    if (result != 0) {
        freeBuffer(ctx, node->der);
        freeObject(ctx, node);
        return result;
    }
    if (prepend) {
        node->next = *chain;
        *chain = node;
    } else {
        // Walking the links themselves lets an empty chain take the same path as a filled one.
        ChainNode** tail = chain;
        while (*tail != nullptr) tail = &(*tail)->next;
        *tail = node;
    }
    return 0;
}

void freeChain(SslContext& ctx, ChainNode** chain) {
    while (ChainNode* node = *chain) {
        *chain = node->next;
        // Released before the DER bytes it points into.
        freeCertificate(&node->certificate);
        freeBuffer(ctx, node->der);
        freeObject(ctx, node);
    }
}

uint32_t chainLength(const ChainNode* chain) {
    uint32_t count = 0;
    for (; chain != nullptr; chain = chain->next) ++count;
    return count;
}
