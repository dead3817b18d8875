// Writes the files a desktop needs to list the launcher in its menu: the desktop entry
// and the icon in several sizes, both named after the application id that the window
// carries, so the desktop matches the running window to its entry.
//   launcher-desktop-files OUT_DIR EXEC_NAME   writes applications/ and icons/ into OUT_DIR
//   launcher-desktop-files --id                prints the application id
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "context/app_config.h"
#include "context/default_icon.h"

namespace {

namespace fs = std::filesystem;

void put_u32(std::string& out, std::uint32_t v) {
  for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

void put_chunk(std::string& out, std::string_view type, const std::string& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  std::string body(type);
  body += data;
  out += body;
  put_u32(out, static_cast<std::uint32_t>(
                   crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// The window's icon enlarged `scale` times, pixel for pixel, as a PNG file.
bool icon_png(int scale, std::string& png) {
  const launcher::context::IconImage icon = launcher::context::default_window_icon();
  const std::uint32_t side = icon.width * scale;
  std::string raw;
  for (std::uint32_t y = 0; y < side; ++y) {
    raw.push_back('\0');  // no filter
    for (std::uint32_t x = 0; x < side; ++x) {
      const std::size_t at = (std::size_t{y / scale} * icon.width + x / scale) * 4;
      raw.append(reinterpret_cast<const char*>(icon.rgba.data() + at), 4);
    }
  }
  uLongf size = compressBound(raw.size());
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9) != Z_OK)
    return false;
  packed.resize(size);

  std::string header;
  put_u32(header, side);
  put_u32(header, side);
  header +=
      std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
  png = "\x89PNG\r\n\x1a\n";
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", "");
  return true;
}

bool write(const fs::path& path, const std::string& bytes) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out.flush());
}

std::string desktop_entry(std::string_view id, std::string_view exec) {
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.5\n";
  text += "Name=" + std::string(launcher::context::kProductName) + "\n";
  text += "Name[ru]=Лаунчер Plovark\n";
  text += "Comment=Sign in, install and play on the Plovark game servers\n";
  text += "Comment[ru]=Вход, установка и запуск игры на серверах Plovark\n";
  text += "Exec=" + std::string(exec) + "\n";
  text += "Icon=" + std::string(id) + "\n";
  text += "Terminal=false\nCategories=Game;\nStartupNotify=true\n";
  text += "StartupWMClass=" + std::string(id) + "\n";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string id(launcher::context::kAppIdentifier);
  if (argc == 2 && std::string_view(argv[1]) == "--id") {
    std::puts(id.c_str());
    return 0;
  }
  if (argc != 3) {
    std::fputs("usage: launcher-desktop-files OUT_DIR EXEC_NAME | --id\n", stderr);
    return 2;
  }
  const fs::path out = argv[1];
  bool ok = write(out / "applications" / (id + ".desktop"), desktop_entry(id, argv[2]));
  for (int scale : {1, 2, 4, 8}) {
    std::string png;
    const std::string size = std::to_string(32 * scale);
    ok = ok && icon_png(scale, png) &&
         write(out / "icons" / "hicolor" / (size + "x" + size) / "apps" / (id + ".png"), png);
  }
  if (!ok) std::fprintf(stderr, "cannot write the desktop files into %s\n", out.c_str());
  return ok ? 0 : 1;
}
