#pragma once

#include <cstdint>
#include <exception>
#include <string>

// Every engine operation that fails throws an EngineFailure: a negative 32-bit code numbered as
// the old engine numbered its errors (0x800A0000 + the error number), and a description.
namespace dbengine {

// The engine's error numbers that callers may want to tell apart.
enum JetError : int32_t {
    kErrTooManyTransactions = 3003,
    kErrObjectExists = 3012,
    kErrDatabaseExists = 3204,
    kErrDuplicateKey = 3022,
    kErrFileNotFound = 3024,
    kErrReadOnly = 3027,
    kErrNoTransaction = 3034,
    kErrCannotOpenDatabase = 3049,
    kErrNoCurrentRecord = 3021,
    kErrTooFewParameters = 3061,
    kErrSelectNotExecutable = 3065,
    kErrSyntax = 3075,
    kErrTableNotFound = 3078,
    kErrUpdateWithoutAddNew = 3020,
    kErrCharactersAfterEnd = 3142,
    kErrOdbcCallFailed = 3146,
    kErrOdbcConnectionFailed = 3151,
    kErrInstallableDriverNotFound = 3170,
    kErrLocked = 3260,
    kErrItemNotFound = 3265,
    kErrNotNull = 3314,
    kErrValidation = 3317,
    kErrUnrecognizedFormat = 3343,
    kErrConversion = 3421,
    kErrTypeMismatch = 3464,
    kErrReserved = 3000,
};

// 0x80040154: the engine cannot start (never raised by this engine, kept for callers).
inline constexpr int32_t kEngineNotRegistered = static_cast<int32_t>(0x80040154u);

// 0x800A0000 + number, as a signed 32-bit value.
constexpr int32_t FailureCode(int32_t jetNumber) {
    return static_cast<int32_t>(0x800A0000u + static_cast<uint32_t>(jetNumber));
}

class EngineFailure : public std::exception {
  public:
    EngineFailure(int32_t code, std::string description)
        : code_(code), description_(std::move(description)) {}

    int32_t code() const { return code_; }
    // The engine number the code carries (3024, 3078, ...).
    int32_t number() const { return static_cast<int32_t>(static_cast<uint32_t>(code_) & 0xffff); }
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

  private:
    int32_t code_;
    std::string description_;
};

// Throws the failure for `jetNumber` with `description`.
[[noreturn]] void Fail(int32_t jetNumber, std::string description);

}  // namespace dbengine
