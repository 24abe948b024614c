#pragma once

// What the processor offers beyond the base instruction set, asked once per process.
// True when the SHA extensions (SHA-1 and SHA-256 rounds) and the SSSE3 and SSE4.1 byte
// shuffles and blends they work with are all there.
bool cpuHasShaInstructions();

// True when mulx (BMI2) and the two-carry additions adcx and adox (ADX) are there.
bool cpuHasMultiplyAddInstructions();

// True when AVX2, BMI1 and BMI2 are there and the operating system saves the vector registers
// AVX2 uses.
bool cpuHasAvx2AndBmi2();

// True when AVX-512 (F and VL) with the 52-bit multiply-adds (IFMA) is there and the operating
// system saves the vector and mask registers it uses.
bool cpuHasIfmaInstructions();
