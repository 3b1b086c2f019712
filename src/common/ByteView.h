// A non-owning view of file bytes with bounds-checked little-endian reads.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quorvane {

class ByteView {
public:
    constexpr ByteView() noexcept = default;
    constexpr ByteView(const std::uint8_t* data, std::size_t size) noexcept : data_(data), size_(size) {}

    constexpr const std::uint8_t* data() const noexcept { return data_; }
    constexpr std::size_t size() const noexcept { return size_; }

    // True when the n bytes at pos lie inside the view. Written so that no sum
    // of pos and n is formed: it cannot overflow.
    constexpr bool Has(std::size_t pos, std::size_t n) const noexcept {
        return pos <= size_ && n <= size_ - pos;
    }

    // Each read fails (returns false, leaves out unchanged) when any byte it
    // needs lies outside the view.
    bool U8At(std::size_t pos, std::uint8_t& out) const noexcept {
        if (!Has(pos, 1)) return false;
        out = data_[pos];
        return true;
    }
    bool U16At(std::size_t pos, std::uint16_t& out) const noexcept {
        if (!Has(pos, 2)) return false;
        out = static_cast<std::uint16_t>(data_[pos] | (data_[pos + 1] << 8));
        return true;
    }
    bool U32At(std::size_t pos, std::uint32_t& out) const noexcept {
        if (!Has(pos, 4)) return false;
        out = static_cast<std::uint32_t>(data_[pos]) | static_cast<std::uint32_t>(data_[pos + 1]) << 8 |
              static_cast<std::uint32_t>(data_[pos + 2]) << 16 | static_cast<std::uint32_t>(data_[pos + 3]) << 24;
        return true;
    }
    bool I16At(std::size_t pos, std::int16_t& out) const noexcept {
        std::uint16_t u = 0;
        if (!U16At(pos, u)) return false;
        out = static_cast<std::int16_t>(u);
        return true;
    }
    bool I32At(std::size_t pos, std::int32_t& out) const noexcept {
        std::uint32_t u = 0;
        if (!U32At(pos, u)) return false;
        out = static_cast<std::int32_t>(u);
        return true;
    }

    // The one place where a byte past the end reads as 0. Only rules that say
    // so use it; every other read fails instead.
    std::uint8_t U8OrZero(std::size_t pos) const noexcept { return pos < size_ ? data_[pos] : 0; }

    // The sub-view of n bytes at pos; false when they are not all inside.
    bool Sub(std::size_t pos, std::size_t n, ByteView& out) const noexcept {
        if (!Has(pos, n)) return false;
        out = ByteView(data_ + pos, n);
        return true;
    }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// Little-endian stores into result blocks the caller has sized.
inline void PutU16(std::uint8_t* at, std::uint16_t v) noexcept {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutU32(std::uint8_t* at, std::uint32_t v) noexcept {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
    at[2] = static_cast<std::uint8_t>(v >> 16);
    at[3] = static_cast<std::uint8_t>(v >> 24);
}
// (On a little-endian processor as one store: the compiler does not always
// merge the byte stores of so wide a value.)
inline void PutU64(std::uint8_t* at, std::uint64_t v) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &v, sizeof v);
    } else {
        PutU32(at, static_cast<std::uint32_t>(v));
        PutU32(at + 4, static_cast<std::uint32_t>(v >> 32));
    }
}
inline std::uint16_t GetU16(const std::uint8_t* at) noexcept {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}
inline std::uint32_t GetU32(const std::uint8_t* at) noexcept {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

}  // namespace quorvane
