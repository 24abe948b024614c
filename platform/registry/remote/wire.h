#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The remote store's wire format: frames of a 32-bit little-endian length and that many bytes.
// A request is an operation byte and its arguments; a response is a 32-bit errno-style result
// and, when it is 0, the call's results. Strings are a 32-bit length and their bytes, so names
// and values are carried exactly.
namespace registry::wire {

// Far above any real call (a value is limited well below this), so a damaged length cannot
// make either side allocate without bound.
constexpr uint32_t kMaxFrame = 1u << 30;

// Sent in the first request and echoed by the server: a peer that answers anything else is not
// a registry server of this kind.
constexpr std::string_view kGreeting = "quartet-registry 1";

enum class Op : uint8_t {
    Hello = 1,
    KeyExists,
    CreateKey,
    DeleteKey,
    QueryValue,
    SetValue,
    DeleteValue,
    ListSubkeys,
    ListValues,
    QueryKeyInfo,
    SetKeyClass,
    Begin,
    Commit,
    Rollback,
    SaveHive,
    LoadHive,
};
constexpr uint8_t kLastOp = static_cast<uint8_t>(Op::LoadHive);

// Builds one frame's payload.
class Writer {
  public:
    void U8(uint8_t v) { bytes_ += static_cast<char>(v); }
    void U32(uint32_t v);
    void Str(std::string_view v);
    void Append(const Writer& other) { bytes_ += other.bytes_; }
    const std::string& bytes() const { return bytes_; }

  private:
    std::string bytes_;
};

// Reads one frame's payload; any read past its end, or a string longer than what is left,
// makes ok() false and every later read return nothing.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : rest_(bytes) {}
    uint8_t U8();
    uint32_t U32();
    std::string_view Str();
    bool ok() const { return ok_; }
    bool AtEnd() const { return rest_.empty(); }

  private:
    uint8_t Fail() {
        ok_ = false;
        return 0;
    }

    std::string_view rest_;
    bool ok_ = true;
};

// Frame I/O on a file descriptor; 0, or an errno code (ECONNRESET for a peer that went away,
// EPROTO for a length over the limit). Interrupted and partial transfers are resumed.
int SendFrame(int fd, std::string_view payload);
int ReceiveFrame(int fd, std::string& payload);

}  // namespace registry::wire
