// The default window icon: a 32x32 RGBA picture in constant data.
#pragma once

#include <cstdint>
#include <span>

namespace launcher::context {

// An RGBA image, 4 bytes per pixel; `rgba` views data that outlives it.
struct IconImage {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A view of the same constant 4096 bytes on every call; nothing is copied.
IconImage default_window_icon();

}  // namespace launcher::context
