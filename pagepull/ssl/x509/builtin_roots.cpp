/*
 * Gathers the arrays of roots_data.h into one static table, so the span handed out stays valid for
 * the whole run.
 */
#include "pagepull/ssl/x509/builtin_roots.h"

#include "pagepull/ssl/x509/roots_data.h"

namespace {

// sizeof gives a length only for true arrays; a pointer would yield its own size.
const BuiltInRoot kRoots[] = {
    {{sizeof kClass1Subject, kClass1Subject}, {}},
    {{sizeof kClass2Subject, kClass2Subject}, {}},
    {{sizeof kClass3Subject, kClass3Subject}, {sizeof kClass3Certificate, kClass3Certificate}},
    {{sizeof kClass4Subject, kClass4Subject}, {sizeof kClass4Certificate, kClass4Certificate}},
    {{sizeof kSecureServerSubject, kSecureServerSubject}, {}},
};

}  // namespace

std::span<const BuiltInRoot> builtInRoots() {
    return kRoots;
}
