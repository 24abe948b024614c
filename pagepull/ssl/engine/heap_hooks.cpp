/*
 * Backs the context's three memory hooks with malloc, free and realloc.
 */
#include "pagepull/ssl/engine/heap_hooks.h"

#include <cstdlib>

#include "pagepull/ssl/engine/engine.h"
#include "pagepull/ssl/ssl_result.h"

int heapAlloc(BufferRecord* record) {
    // malloc(0) may return null, which would read as out of memory, so at least 1 byte is
    // requested.
    record->pointer = static_cast<uint8_t*>(std::malloc(record->length ? record->length : 1));
    return record->pointer ? 0 : errNoMemory;
}

int heapFree(BufferRecord* record) {
    std::free(record->pointer);
    record->pointer = nullptr;
    return 0;
}

int heapRealloc(BufferRecord* record, uint32_t length) {
    void* grown = std::realloc(record->pointer, length ? length : 1);
    // After a failed realloc the old block is still valid and the record still points to it.
    if (grown == nullptr) return errNoMemory;
    record->pointer = static_cast<uint8_t*>(grown);
    return 0;
}

void setHeapHooks(SslContext& ctx) {
    setAllocHook(ctx, heapAlloc);
    setFreeHook(ctx, heapFree);
    setReallocHook(ctx, heapRealloc);
}
