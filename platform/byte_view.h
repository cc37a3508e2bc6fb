#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace korvex::platform {

// Unchecked little-endian reads of the bytes at `p`; the caller makes sure they exist.
inline std::uint16_t LoadLe16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t LoadLe32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Bounds-checked little-endian reads from a byte range. Every read that would reach past the
// end yields nothing, so parsers of untrusted files never index outside their input.
class ByteView {
public:
    ByteView() = default;
    explicit ByteView(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t Size() const { return bytes_.size(); }
    const std::uint8_t* Data() const { return bytes_.data(); }

    // True when [offset, offset + length) lies inside the range (no overflow).
    bool Contains(std::uint64_t offset, std::uint64_t length) const
    {
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }

    // The sub-range [offset, offset + length), or nothing when it does not fit.
    std::optional<ByteView> Sub(std::uint64_t offset, std::uint64_t length) const
    {
        if (!Contains(offset, length)) {
            return std::nullopt;
        }
        return ByteView(
            bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)));
    }

    std::optional<std::uint8_t> U8(std::uint64_t offset) const
    {
        if (!Contains(offset, 1)) {
            return std::nullopt;
        }
        return bytes_[static_cast<std::size_t>(offset)];
    }

    std::optional<std::uint16_t> U16(std::uint64_t offset) const
    {
        if (!Contains(offset, 2)) {
            return std::nullopt;
        }
        return LoadLe16(bytes_.data() + offset);
    }

    std::optional<std::uint32_t> U32(std::uint64_t offset) const
    {
        if (!Contains(offset, 4)) {
            return std::nullopt;
        }
        return LoadLe32(bytes_.data() + offset);
    }

    std::optional<std::int32_t> I32(std::uint64_t offset) const
    {
        const auto value = U32(offset);
        if (!value) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(*value);
    }

    // Big-endian 32-bit read, for the chunk lengths and sizes of PNG data.
    std::optional<std::uint32_t> U32BigEndian(std::uint64_t offset) const
    {
        if (!Contains(offset, 4)) {
            return std::nullopt;
        }
        const auto* p = bytes_.data() + offset;
        return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
               (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
    }

private:
    std::span<const std::uint8_t> bytes_;
};

} // namespace korvex::platform
