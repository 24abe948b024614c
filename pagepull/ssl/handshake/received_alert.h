#pragma once

#include <cstdint>

#include "pagepull/ssl/engine/ssl_context.h"

// The body of a received alert record, two bytes per alert; a warning no_certificate answers
// the server's certificate request.
int processAlert(SslContext& ctx, const uint8_t* body, uint32_t length);
