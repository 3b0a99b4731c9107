// A byte string: the binary values of property sets, packed extension-data sections and
// version resources, with the hexadecimal text form in which the directory takes sections.
#pragma once

#include <mfc/object.h>
#include <win32/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace vl::library {

class CBinaryValue : public CObject {
public:
    CBinaryValue() = default;
    ~CBinaryValue() override = default;

    // Stores the ToHex text in the class library's string form, and loads it back.
    void Serialize(CArchive& ar) override;
    // Virtual so that holders of a value copy whatever kind of value they are handed.
    virtual void CopyFrom(const CBinaryValue& other);

    void SetBytes(ULONG length, const BYTE* bytes);
    // Resizes to length bytes, new ones zero: room for a caller to fill through GetData.
    void SetSize(ULONG length);
    // Two lowercase hexadecimal digits per byte, no separator: 0x0A 0xFF gives "0aff".
    std::string ToHex() const;
    // Adds the text (up to any zero in it) as an entry of a list of zero-terminated strings
    // closed by an extra zero (a service dependency list): "A" then "B" gives "A\0B\0\0".
    // Only the closing zeros that an earlier call wrote give way to the entry; bytes that were
    // there otherwise (set, loaded or written through GetData) are kept as they are. An empty
    // text adds no entry, as it would end the list: on a value without a list it writes the
    // empty list "\0\0".
    void AppendText(std::string_view text);

    ULONG GetSize() const { return static_cast<ULONG>(m_bytes.size()); }
    // nullptr when the value is empty.
    const BYTE* GetData() const { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    BYTE* GetData() { return m_bytes.empty() ? nullptr : m_bytes.data(); }

private:
    // How many zero bytes at the end close the list that AppendText is building: 1 after an
    // entry, 2 for the empty list, 0 when the content was set otherwise.
    std::size_t ClosingBytes() const;

    std::vector<BYTE> m_bytes;
    std::size_t m_closingBytes = 0;
};

}  // namespace vl::library
