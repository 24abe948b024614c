/*
 * Decodes DER certificates into linked nodes that point into byte buffers the object keeps, and
 * frees the decoded certificates with it. A failed decode does not stop the others: every result
 * is stored, so a test looks at decodeResult before it relies on verifyAt. An empty list gives a
 * null first node.
 */
#pragma once

// A chain of certificates decoded over DER held here, root first, checked at a chosen time.

#include <cstdint>
#include <vector>

#include "pagepull/ssl/x509/certificate.h"
#include "pagepull/ssl/x509/chain.h"
#include "tests/pagepull/ssl/hex.h"

class Chain {
  public:
    // ders_ is declared before nodes_, so it is filled when nodes_ takes its size. nodes_ never
    // grows later, which keeps the next pointers valid.
    explicit Chain(std::vector<Bytes> ders) : ders_(std::move(ders)), nodes_(ders_.size()) {
        for (size_t i = 0; i < ders_.size(); ++i) {
            nodes_[i].der = {uint32_t(ders_[i].size()), ders_[i].data()};
            results_.push_back(decodeCertificate(uint32_t(ders_[i].size()), ders_[i].data(),
                                                 &nodes_[i].certificate));
            if (i > 0) nodes_[i - 1].next = &nodes_[i];
        }
    }
    ~Chain() {
        for (ChainNode& node : nodes_) freeCertificate(&node.certificate);
    }
    const ChainNode* first() const { return nodes_.empty() ? nullptr : &nodes_[0]; }
    const Certificate& operator[](size_t i) const { return nodes_[i].certificate; }
    int decodeResult(size_t i) const { return results_[i]; }
    int verifyAt(uint32_t now) const {
        ChainClock clock{FixedTime, SameScale, &now};
        return verifyChain(first(), clock);
    }

  private:
    static void FixedTime(uint32_t* now, void* ref) { *now = *static_cast<uint32_t*>(ref); }
    static void SameScale(uint32_t*, void*) {}

    std::vector<Bytes> ders_;
    std::vector<ChainNode> nodes_;
    std::vector<int> results_;
};
