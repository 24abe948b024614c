#pragma once

#include <cstddef>
#include <cstdint>

#include "pagepull/ssl/engine/ssl_context.h"

// The operations of the SSL engine. The caller allocates contextSize() bytes, calls initContext,
// installs every hook and its settings, then drives the session (handshake/app_data.h); results
// are 0 or a negative code of ssl_result.h.
size_t contextSize();
void initContext(SslContext& ctx);

void setAllocHook(SslContext& ctx, AllocHook hook);
void setFreeHook(SslContext& ctx, FreeHook hook);
void setReallocHook(SslContext& ctx, ReallocHook hook);
void setTimeHook(SslContext& ctx, TimeHook hook);
void setConvertTimeHook(SslContext& ctx, ConvertTimeHook hook);
void setRandomHook(SslContext& ctx, RandomHook hook, RandomGenerator* generator);
void setReadHook(SslContext& ctx, ReadHook hook);
void setWriteHook(SslContext& ctx, WriteHook hook);
void setCacheAddHook(SslContext& ctx, CacheAddHook hook);
void setCacheGetHook(SslContext& ctx, CacheGetHook hook);
void setCacheDeleteHook(SslContext& ctx, CacheDeleteHook hook);
void setCertCheckHook(SslContext& ctx, CertCheckHook hook, void* ref);

// Also back to state 0. A client leaves out the suites of kClientRefusedSuites, a server
// none; setDisabledSuites afterwards changes that.
void setProtocolSide(SslContext& ctx, int32_t side);
void setProtocolVersion(SslContext& ctx, int32_t version);
int setPeerId(SslContext& ctx, uint32_t length, const uint8_t* bytes);
void setCacheRef(SslContext& ctx, void* cache);
void setUserData(SslContext& ctx, void* userData);
// The keys and Diffie-Hellman parameters stay the caller's and must outlive the context.
void setOwnKey(SslContext& ctx, const RsaPrivateKey* key);
void setExportKey(SslContext& ctx, const RsaPrivateKey* key);
int addOwnCertificate(SslContext& ctx, uint32_t length, const uint8_t* der, bool prepend,
                      bool verifyNow);
int addCaName(SslContext& ctx, uint32_t length, const uint8_t* der);
void setDhParams(SslContext& ctx, uint8_t* prime, uint32_t primeLength, uint8_t* generator,
                 uint32_t generatorLength);
void setRequestClientCert(SslContext& ctx, bool request);
// Leaves suites out of the offer and the choice: bit i stands for row i of kSuites.
void setDisabledSuites(SslContext& ctx, uint8_t mask);

// Frees everything the context holds and wipes it.
void releaseContext(SslContext& ctx);
