// XDR encoding and bounded decoding.
#include "lan/xdr.h"

namespace lan {

void XdrWriter::PutU32(std::uint32_t value)
{
    const char word[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                          static_cast<char>(value >> 8), static_cast<char>(value)};
    m_str.append(word, 4);
}

void XdrWriter::PutOpaque(std::string_view bytes)
{
    PutU32(static_cast<std::uint32_t>(bytes.size()));
    m_str.append(bytes);
    m_str.append((4 - bytes.size() % 4) % 4, '\0');
}

bool XdrReader::GetU32(std::uint32_t& value)
{
    if (!m_bOk || Remaining() < 4) return Fail();
    const auto* p = reinterpret_cast<const unsigned char*>(m_data.data() + m_nPos);
    value = std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
            std::uint32_t{p[3]};
    m_nPos += 4;
    return true;
}

bool XdrReader::GetI32(std::int32_t& value)
{
    std::uint32_t u = 0;
    if (!GetU32(u)) return false;
    value = static_cast<std::int32_t>(u);
    return true;
}

bool XdrReader::GetBool(bool& value)
{
    std::uint32_t u = 0;
    if (!GetU32(u)) return false;
    if (u > 1) return Fail();
    value = u == 1;
    return true;
}

bool XdrReader::GetOpaque(std::string_view& bytes, std::size_t maxLength)
{
    std::uint32_t length = 0;
    if (!GetU32(length)) return false;
    if (length > maxLength || length > Remaining()) return Fail();
    bytes = m_data.substr(m_nPos, length);
    m_nPos += length;
    const std::size_t pad = (4 - length % 4) % 4;
    if (Remaining() >= pad)
        m_nPos += pad;
    else if (Remaining() != 0) // part of a padding: neither padded nor ending here
        return Fail();
    return true;
}

bool XdrReader::SkipOpaque(std::size_t maxLength)
{
    std::string_view ignored;
    return GetOpaque(ignored, maxLength);
}

} // namespace lan
