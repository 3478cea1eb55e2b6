// The header of every frame of the link, both ways: the payload length in 4 bytes, unsigned, big-endian.
// Header-only, for the player, the stand-in server, the benchmarks and the tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::size_t FRAME_HEADER_SIZE = 4;  // [bytes]

// the header of a payload of n bytes
constexpr std::array<char, FRAME_HEADER_SIZE> frame_header(std::uint32_t n) {
  return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
}

// the payload length announced by the 4 header bytes at `header`
inline std::uint32_t frame_length(const void* header) {
  const auto* b = static_cast<const unsigned char*>(header);
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]};
}

// append one whole frame (header, then the payload) to out; the payload holds less than 2^32 bytes
inline void append_frame(std::string& out, std::string_view payload) {
  const std::array<char, FRAME_HEADER_SIZE> header = frame_header(static_cast<std::uint32_t>(payload.size()));
  out.append(header.data(), header.size());
  out.append(payload);
}

// one whole frame of the payload
inline std::string framed(std::string_view payload) {
  std::string frame;
  frame.reserve(FRAME_HEADER_SIZE + payload.size());
  append_frame(frame, payload);
  return frame;
}
