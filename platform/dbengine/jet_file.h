#pragma once

#include <cstddef>
#include <functional>
#include <string>

// What a Jet or ACE database file must look like before the mdbtools library may read it: the
// library trusts page numbers and offsets it finds in the file, so a damaged file is refused
// here with a reason instead.
namespace dbengine::jet {

// Whether the first bytes of a file are a Jet (JET3, JET4) or ACE (ACE12 and later) header.
bool HasJetHeader(const unsigned char* header, size_t size);

// Reads the header of the file at `path`; false when it cannot be read or is no Jet header.
bool IsJetFile(const std::string& path);

// Reads `length` bytes at `offset` into `out`; false when they cannot be read.
using ByteReader = std::function<bool(size_t offset, size_t length, unsigned char* out)>;

// Checks the page structure of a whole file of `size` bytes; "" when it is sound, else why not.
std::string PageStructureFault(size_t size, const ByteReader& read);
// The same for a file held in memory.
std::string PageStructureFault(const unsigned char* bytes, size_t size);

// Checks a property record (the blocks of property names and values a catalog row carries):
// every block, name and value lies inside the record and every value names a known property.
// Null when it is sound, else why not.
const char* PropertyRecordFault(const unsigned char* bytes, size_t size);

}  // namespace dbengine::jet
