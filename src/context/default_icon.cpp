#include "context/default_icon.h"

#include <array>

namespace launcher::context {
namespace {

constexpr std::uint32_t kSide = 32;
constexpr std::size_t kBytes = std::size_t{kSide} * kSide * 4;

// A grass block: green top, earth below, a dark outline, a transparent margin.
constexpr std::array<std::uint8_t, kBytes> make_pixels() {
  std::array<std::uint8_t, kBytes> px{};
  constexpr std::uint32_t kMargin = 2;
  constexpr std::uint32_t kGrassRows = 10;
  for (std::uint32_t y = 0; y < kSide; ++y) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      std::size_t i = (std::size_t{y} * kSide + x) * 4;
      bool inside = x >= kMargin && y >= kMargin && x < kSide - kMargin && y < kSide - kMargin;
      if (!inside) continue;  // stays fully transparent
      bool edge =
          x == kMargin || y == kMargin || x == kSide - kMargin - 1 || y == kSide - kMargin - 1;
      std::uint8_t r = 0x8d, g = 0x6e, b = 0x4a;  // earth
      if (edge) {
        r = 0x2e, g = 0x24, b = 0x1c;
      } else if (y < kMargin + kGrassRows) {
        r = 0x4c, g = 0xaf, b = 0x50;
      } else if ((x * 7 + y * 13) % 11 == 0) {
        r = 0x6d, g = 0x52, b = 0x36;  // a few darker specks
      }
      px[i] = r;
      px[i + 1] = g;
      px[i + 2] = b;
      px[i + 3] = 0xff;
    }
  }
  return px;
}

constexpr std::array<std::uint8_t, kBytes> kPixels = make_pixels();

}  // namespace

IconImage default_window_icon() {
  return {std::span<const std::uint8_t>(kPixels), kSide, kSide};
}

}  // namespace launcher::context
