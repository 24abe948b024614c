#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/registry/regfile/reg_input.h"
#include "platform/registry/registry.h"

// The lines of a .reg file in both of regedit's forms: "Windows Registry Editor Version 5.00"
// (string bytes in hex(1), hex(2) and hex(7) are UTF-16LE) and "REGEDIT4" (they are 8-bit
// text). Key lines "[name]" and "[-name]", value lines "name"=data, "@"=data and "name"=-,
// ";" comments, blanks around "=", hex runs continued over lines ending in "\".
namespace registry::regfile {

// [name] opens the key, creating it and the keys on the way; [-name] deletes it with
// everything below it.
struct RegKey {
    std::string name;  // as the file writes it
    Root root = Root::LocalMachine;
    std::string subkey;
    bool remove = false;
};

// "name"=- deletes the value; any other value line sets it. The data is as the store keeps it
// (the string types in UTF-8).
struct RegValue {
    std::string name;  // empty for the default value, "@"
    bool remove = false;
    uint32_t type = kNone;
    std::string data;
};

// Why a file was refused: at `line` (from 1; 0 for the file as a whole), `cause` in plain
// words. `code` is the errno of a failed read or store call, 0 for text that is wrong;
// `applying` tells a store call that failed.
struct RegProblem {
    size_t line = 0;
    std::string cause;
    int code = 0;
    bool applying = false;
};

// What the file asks for, in the file's order, with the line that asks it. Values follow
// their key; those of a deleted key are not handed on. Each call returns true, or false with
// `problem` filled.
class RegHandler {
  public:
    virtual ~RegHandler() = default;
    virtual bool Key(const RegKey& key, size_t line, RegProblem& problem) = 0;
    virtual bool Value(const RegValue& value, size_t line, RegProblem& problem) = 0;
};

// The largest value data taken.
constexpr size_t kMaxValueBytes = size_t{64} << 20;

// Reads all of `input`, handing each key and value on; false at the first problem.
bool ReadRegFile(RegInput& input, RegHandler& handler, RegProblem& problem);

}  // namespace registry::regfile
