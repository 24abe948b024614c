#pragma once

#include <cstdint>
#include <new>

#include "pagepull/ssl/crypto/wipe.h"
#include "pagepull/ssl/engine/ssl_context.h"
#include "pagepull/ssl/x509/chain.h"

// Every variable-length value of the engine lives in a buffer record that goes through the
// context's memory hooks. Freed memory is wiped first: many records hold secrets.

// A new block of length bytes; on failure the record stays empty and errNoMemory is returned.
int allocBuffer(SslContext& ctx, BufferRecord& record, uint32_t length);
// Resizes, keeping the first min(old, new) bytes.
int resizeBuffer(SslContext& ctx, BufferRecord& record, uint32_t length);
// A new block holding a copy of the bytes.
int copyToBuffer(SslContext& ctx, BufferRecord& record, const uint8_t* bytes, uint32_t length);
void freeBuffer(SslContext& ctx, BufferRecord& record);

// Records and list nodes, constructed in hook memory.
template <class T>
int allocObject(SslContext& ctx, T** object) {
    BufferRecord record;
    if (int result = allocBuffer(ctx, record, sizeof(T))) return result;
    *object = new (record.pointer) T{};
    return 0;
}

template <class T>
void freeObject(SslContext& ctx, T* object) {
    if (object == nullptr) return;
    object->~T();
    BufferRecord record{sizeof(T), reinterpret_cast<uint8_t*>(object)};
    freeBuffer(ctx, record);
}

// Chains hold decoded certificates that point into their node's DER.
int appendCertificate(SslContext& ctx, ChainNode** chain, const uint8_t* der, uint32_t length,
                      bool prepend);
void freeChain(SslContext& ctx, ChainNode** chain);
uint32_t chainLength(const ChainNode* chain);
