#pragma once

// 1024 × cos and 1024 × sin of a whole degree, truncated toward zero; the same tables libgd
// draws its arcs from, so wedges and outlines meet. `degree` is taken modulo 360.
int CosTable(int degree);
int SinTable(int degree);
