#pragma once

#include <cstdint>

#include "pagepull/ssl/engine/ssl_context.h"

// The engine's memory on the C heap. The engine wipes what it frees, so these only hand it back;
// a zero length still gets a pointer of its own.
int heapAlloc(BufferRecord* record);
int heapFree(BufferRecord* record);
int heapRealloc(BufferRecord* record, uint32_t length);

// All three hooks at once.
void setHeapHooks(SslContext& ctx);
