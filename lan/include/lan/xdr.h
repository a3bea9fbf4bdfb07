// XDR (RFC 4506), the data representation of ONC RPC: every item a whole number of 4-byte
// big-endian words. The reader never reads past its data and never allocates from a length
// the peer sent: a variable-length item is checked against the bytes present and against
// the caller's limit before anything is taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lan {

/// @brief Builds XDR data: big-endian words, opaque data padded with zeros to a word.
class XdrWriter {
public:
    void PutU32(std::uint32_t value);
    void PutI32(std::int32_t value) { PutU32(static_cast<std::uint32_t>(value)); }
    void PutBool(bool value) { PutU32(value ? 1 : 0); }
    // Variable-length opaque data or a string: the length, the bytes, zeros to a word.
    void PutOpaque(std::string_view bytes);
    // Bytes already encoded (another item's XDR), appended as they are.
    void PutRaw(std::string_view bytes) { m_str.append(bytes); }

    const std::string& Bytes() const { return m_str; }
    std::string Take() { return std::move(m_str); }
    std::size_t Size() const { return m_str.size(); }

private:
    std::string m_str;
};

/// @brief Reads XDR data within bounds. The first failure is sticky: every later Get fails
/// too, so a decoder may read a whole structure and check Ok() once.
///
/// Opaque data may lack its zero padding when nothing follows it (some instruments and
/// clients leave it out of the last item of a message); padding that is present is skipped.
class XdrReader {
public:
    explicit XdrReader(std::string_view data) : m_data(data) {}

    bool GetU32(std::uint32_t& value);
    bool GetI32(std::int32_t& value);
    bool GetBool(bool& value); // 0 or 1; anything else fails
    // Variable-length opaque data of at most `maxLength` bytes; `bytes` points into the
    // reader's data.
    bool GetOpaque(std::string_view& bytes, std::size_t maxLength);
    // Skips a variable-length opaque item of at most `maxLength` bytes (an unused field).
    bool SkipOpaque(std::size_t maxLength);

    bool Ok() const { return m_bOk; }
    std::size_t Remaining() const { return m_data.size() - m_nPos; }
    bool AtEnd() const { return m_bOk && m_nPos == m_data.size(); }
    std::string_view Rest() const { return m_data.substr(m_nPos); }

private:
    bool Fail() { return m_bOk = false; }
    std::string_view m_data;
    std::size_t m_nPos = 0;
    bool m_bOk = true;
};

} // namespace lan
