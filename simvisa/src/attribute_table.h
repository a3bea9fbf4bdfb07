// The attributes this library knows: ids, names and the width a caller's buffer has.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "visa.h"

namespace simvisa {

/// @brief The C type of an attribute, which fixes how many bytes viGetAttribute writes.
enum class AttrType { UInt8, UInt16, Int16, UInt32, Boolean, UInt64, String };

/// @brief One attribute: its id, its standard name and its type.
struct AttrInfo {
    ViAttr id;
    const char* name;
    AttrType type;
};

const AttrInfo* FindAttribute(ViAttr id);
std::optional<ViAttr> AttributeFromName(std::string_view name);

/// @brief An attribute's value before it is written into the caller's buffer.
struct AttrValue {
    std::uint64_t number = 0; // the bit pattern for integer types (Int16: two's complement)
    std::string text;         // for String attributes
};

// Writes `value` into `dest` as the attribute's C type; a string is cut so that it fits in
// VI_FIND_BUFLEN characters with its NUL.
void StoreAttribute(const AttrInfo& info, const AttrValue& value, void* dest);

} // namespace simvisa
