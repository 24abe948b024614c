#include "hivewand/dump.h"

#include <cerrno>
#include <optional>
#include <vector>

#include "common/report_error.h"
#include "hivewand/value_text.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void Write(FILE* out, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), out);
}

// Longest value name the reader takes: a longer run of text without a blank is no dump (it
// ends the reading, so that endless input cannot keep it going).
constexpr size_t kMaxName = 1 << 20;

// The dump reader's input: read in blocks as the scan needs them. Between blocks the store
// is committed, so that nobody waits on a slow input.
class DumpInput {
  public:
    DumpInput(const registry::Key& root, FILE* in) : root_(root), in_(in) { Begin(); }

    // Makes `index` readable; false when the input ends before it.
    bool Has(size_t index) {
        while (index >= buffer_.size()) {
            if (!More()) return false;
        }
        return true;
    }
    char At(size_t index) const { return buffer_[index]; }
    std::string Text(size_t from, size_t to) const { return buffer_.substr(from, to - from); }
    size_t Find(char c, size_t from) {
        for (;;) {
            size_t found = buffer_.find(c, from);
            if (found != std::string::npos) return found;
            from = buffer_.size();
            if (!More()) return std::string::npos;
        }
    }
    size_t End() const { return buffer_.size(); }

    // Drops the text before `keep` (positions move down by the returned amount).
    size_t Drop(size_t keep) {
        if (keep < kBlock) return 0;
        buffer_.erase(0, keep);
        return keep;
    }

    // 0, EOVERFLOW for a value text longer than any kept, or the error that ended the input.
    int error() const { return error_; }

    // Commits what was read; 0, or the first commit that failed.
    int Finish() {
        Commit();
        return commitError_;
    }

  private:
    static constexpr size_t kBlock = 65536;
    // What one value line may hold: its name and its text.
    static constexpr size_t kMaxBuffer = kMaxName + kMaxValueText + kBlock;

    void Begin() {
        batch_.emplace(root_);
        if (batch_->status() != 0) batch_.reset();
    }

    void Commit() {
        if (!batch_) return;
        int rc = batch_->Commit();
        if (commitError_ == 0) commitError_ = rc;
        batch_.reset();
    }

    bool More() {
        if (in_ == nullptr || std::feof(in_) || error_ != 0) return false;
        if (buffer_.size() >= kMaxBuffer) {
            error_ = EOVERFLOW;
            return false;
        }
        Commit();
        size_t old = buffer_.size();
        buffer_.resize(old + kBlock);
        size_t got = std::fread(buffer_.data() + old, 1, kBlock, in_);
        buffer_.resize(old + got);
        if (std::ferror(in_)) error_ = errno;
        Begin();
        return got > 0;
    }

    registry::Key root_;
    FILE* in_;
    std::string buffer_;
    std::optional<registry::Transaction> batch_;
    int commitError_ = 0;
    int error_ = 0;
};

class DumpReader {
  public:
    DumpReader(const registry::Key& root, std::string_view basePath, FILE* in)
        : root_(root), basePath_(basePath), input_(root, in) {}

    int Run() {
        int rc = Scan();
        // Text cut short by an error is never stored; what came before it stays.
        if (rc == 0 && input_.error() != 0) rc = ReportError(input_.error(), 16, "*", basePath_);
        int committed = input_.Finish();
        if (rc == 0 && committed != 0) rc = ReportError(committed, 3, basePath_);
        return rc;
    }

  private:
    int Scan() {
        size_t pos = 0;
        size_t nameStart = 0;
        while (input_.Has(pos)) {
            char c = input_.At(pos);
            if (c == '[') {
                size_t close = input_.Find(']', pos + 1);
                if (close == std::string::npos) break;  // an unfinished key line is ignored
                if (int rc = KeyLine(input_.Text(pos + 1, close)); rc != 0) return rc;
                pos = nameStart = close + 1;
            } else if (c == '=') {
                std::string name = input_.Text(nameStart, pos);
                pos = SkipBlanks(pos + 1);
                size_t end = ValueTextEnd(pos);
                int error = end - pos > kMaxValueText ? EOVERFLOW : input_.error();
                if (error != 0) return ReportError(error, 16, name, basePath_);
                if (int rc = StoreValue(name, input_.Text(pos, end)); rc != 0) return rc;
                pos = nameStart = SkipBlanks(end);
            } else {
                if (IsBlank(c)) nameStart = pos + 1;
                ++pos;
            }
            if (pos - nameStart > kMaxName) return ReportError(EOVERFLOW, 16, "*", basePath_);
            size_t dropped = input_.Drop(nameStart);
            pos -= dropped;
            nameStart -= dropped;
        }
        return 0;
    }

    size_t SkipBlanks(size_t pos) {
        while (input_.Has(pos) && IsBlank(input_.At(pos))) ++pos;
        return pos;
    }

    // A quoted text ends after its closing quote (doubled quotes stay inside), any other at
    // the end of the line.
    size_t ValueTextEnd(size_t start) {
        size_t pos = start;
        if (input_.Has(pos) && input_.At(pos) == '%') ++pos;
        if (input_.Has(pos) && input_.At(pos) == '"') {
            for (++pos; input_.Has(pos); ++pos) {
                if (input_.At(pos) != '"') continue;
                if (!input_.Has(pos + 1) || input_.At(pos + 1) != '"') return pos + 1;
                ++pos;
            }
            return input_.End();
        }
        size_t end = input_.Find('\n', start);
        return end == std::string::npos ? input_.End() : end;
    }

    int KeyLine(const std::string& text) {
        if (!text.empty() && text[0] == ':') {
            if (int rc = registry::CreateKey(root_, basePath_, text.substr(1), base_); rc != 0) {
                return ReportError(rc, 3, basePath_);
            }
            current_ = base_;
            return 0;
        }
        if (int rc = OpenBase(); rc != 0) return rc;
        size_t colon = text.rfind(':');
        std::string path = text.substr(0, colon);
        std::string className = colon == std::string::npos ? "" : text.substr(colon + 1);
        // Only the key the line names gets the class, not the keys made on the way to it.
        size_t slash = path.rfind('\\');
        registry::Key parent = base_;
        int rc = 0;
        if (slash != std::string::npos)
            rc = registry::CreateKey(base_, path.substr(0, slash), "", parent);
        if (rc == 0) {
            std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
            rc = registry::CreateKey(parent, leaf, className, current_);
        }
        if (rc != 0) return ReportError(rc, 3, basePath_.empty() ? path : basePath_ + "\\" + path);
        return 0;
    }

    // The base key, made on first need; a key line below it gives it no class of its own.
    int OpenBase() {
        if (base_.IsOpen()) return 0;
        if (int rc = registry::CreateKey(root_, basePath_, "", base_); rc != 0) {
            return ReportError(rc, 3, basePath_);
        }
        current_ = base_;
        return 0;
    }

    int StoreValue(const std::string& name, const std::string& text) {
        if (int rc = OpenBase(); rc != 0) return rc;
        registry::Value existing;
        uint32_t type = registry::QueryValue(current_, name, existing) == 0 ? existing.type : 0;
        // The types whose texts say what they are are read as new: read with the rules for an
        // existing value, a dump put back over its own tree would turn them into raw text.
        if (type != registry::kString && type != registry::kDword) type = registry::kNone;
        ValueBytes value = ReadValueText(text, type);
        registry::SetValue(current_, name, value.type, value.data);
        return 0;
    }

    registry::Key root_;
    std::string basePath_;
    DumpInput input_;
    registry::Key base_;
    registry::Key current_;
};

}  // namespace

int DumpKey(const registry::Key& base, const std::string& relative, FILE* out) {
    registry::Key key = base;
    if (!relative.empty()) {
        if (int rc = registry::OpenKey(base, relative, key); rc != 0) {
            ReportError(rc, 5, relative);
            return rc;
        }
    }
    registry::KeyInfo info;
    if (int rc = registry::QueryKeyInfo(key, info); rc != 0) {
        ReportError(rc, 7, "*", relative);
        std::fputs("RESUME...\n", stderr);
        return 0;
    }
    bool hasClass = !info.className.empty();
    if ((info.subkeys == 0 || info.values > 0 || hasClass) && (hasClass || !relative.empty())) {
        std::string line = "[" + relative;
        if (hasClass) line += ":" + info.className;
        Write(out, line + "]\n");
    }
    std::vector<registry::Value> values;
    if (registry::ListValues(key, values) == 0) {
        for (const registry::Value& value : values) {
            Write(out, value.name + "=" + WriteValueText(value.type, value.data) + "\n");
        }
    }
    std::vector<registry::Subkey> subkeys;
    if (int rc = registry::ListSubkeys(key, subkeys); rc != 0) return rc;
    for (const registry::Subkey& subkey : subkeys) {
        std::string path = relative.empty() ? subkey.name : relative + "\\" + subkey.name;
        if (int rc = DumpKey(base, path, out); rc != 0) return rc;
    }
    return 0;
}

int ReadDump(const registry::Key& root, std::string_view basePath, FILE* in) {
    return DumpReader(root, basePath, in).Run();
}
