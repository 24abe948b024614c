#include "hivewand/usage.h"

#include "common/report_error.h"

namespace {

constexpr int kUsage = 2;
constexpr int kRegFileForms = 21;

std::string RegFileForms() {
    std::string text;
    LoadMessage(kRegFileForms, text);
    return text + "\n";
}

}  // namespace

int ReportUsage() {
    int rc = ReportError(0, kUsage);
    std::string forms = RegFileForms();
    std::fwrite(forms.data(), 1, forms.size(), stderr);
    return rc;
}

std::string UsageText() {
    std::string text;
    LoadMessage(kUsage, text);
    return text + "\n" + RegFileForms();
}
