/*
 * Backs the engine's buffer records with the C heap and reports exhaustion as errNoMemory.
 */
#pragma once

// Memory hooks on malloc for the benchmark programs.

#include <cstdlib>

#include "pagepull/ssl/chain.h"
#include "pagepull/ssl/ssl_result.h"

inline int MallocAlloc(BufferRecord* record) {
    // An empty request takes one byte, so a null pointer can only mean failure.
    record->pointer = static_cast<uint8_t*>(std::malloc(record->length ? record->length : 1));
    return record->pointer ? 0 : errNoMemory;
}
inline int MallocFree(BufferRecord* record) {
    std::free(record->pointer);
    record->pointer = nullptr;
    return 0;
}
inline int MallocRealloc(BufferRecord* record, uint32_t length) {
    void* grown = std::realloc(record->pointer, length ? length : 1);
    // The record still owns its old block here.
    if (grown == nullptr) return errNoMemory;
    record->pointer = static_cast<uint8_t*>(grown);
    return 0;
}
