# Turns the front end's files into a C++ lookup table (path, bytes, content type) and
# computes the content-security-policy hash of every inline <script> and <style> of its
# pages. Run as a script:
#   cmake -DFRONTEND_DIR=<dir> -DOUTPUT=<file.cpp> -P EmbedAssets.cmake
# Inline elements are found by their lower-case tags; a <script> with a src attribute
# is not inline.

cmake_minimum_required(VERSION 3.25)

if(NOT FRONTEND_DIR OR NOT OUTPUT)
  message(FATAL_ERROR "EmbedAssets.cmake needs FRONTEND_DIR and OUTPUT")
endif()

function(content_type_of path out)
  get_filename_component(ext "${path}" LAST_EXT)
  string(TOLOWER "${ext}" ext)
  set(types
    ".html=text/html" ".htm=text/html" ".css=text/css" ".js=text/javascript"
    ".mjs=text/javascript" ".json=application/json" ".svg=image/svg+xml" ".png=image/png"
    ".jpg=image/jpeg" ".jpeg=image/jpeg" ".gif=image/gif" ".webp=image/webp"
    ".ico=image/x-icon" ".woff=font/woff" ".woff2=font/woff2" ".ttf=font/ttf" ".txt=text/plain")
  foreach(pair IN LISTS types)
    string(FIND "${pair}" "=" eq)
    string(SUBSTRING "${pair}" 0 ${eq} key)
    if(key STREQUAL ext)
      math(EXPR start "${eq} + 1")
      string(SUBSTRING "${pair}" ${start} -1 type)
      set(${out} "${type}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "application/octet-stream" PARENT_SCOPE)
endfunction()

# Base64 of the bytes given as hex digits.
function(hex_to_base64 hex out)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(LENGTH "${hex}" n)
  set(result "")
  set(i 0)
  while(i LESS n)
    math(EXPR left "${n} - ${i}")
    if(left GREATER_EQUAL 6)
      set(take 6)
    else()
      set(take ${left})
    endif()
    string(SUBSTRING "${hex}" ${i} ${take} chunk)
    math(EXPR value "0x${chunk}")
    # Pad the group to 24 bits.
    if(take EQUAL 4)
      math(EXPR value "${value} << 8")
    elseif(take EQUAL 2)
      math(EXPR value "${value} << 16")
    endif()
    math(EXPR chars "${take} / 2 + 1")
    foreach(shift 18 12 6 0)
      if(chars GREATER 0)
        math(EXPR index "(${value} >> ${shift}) & 63")
        string(SUBSTRING "${alphabet}" ${index} 1 c)
        string(APPEND result "${c}")
        math(EXPR chars "${chars} - 1")
      else()
        string(APPEND result "=")
      endif()
    endforeach()
    math(EXPR i "${i} + ${take}")
  endwhile()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Appends "directive|sha256-..." for each inline element with the given tag.
function(inline_hashes text tag directive out)
  set(found ${${out}})
  set(rest "${text}")
  while(TRUE)
    string(FIND "${rest}" "<${tag}" open)
    if(open EQUAL -1)
      break()
    endif()
    string(SUBSTRING "${rest}" ${open} -1 rest)
    string(FIND "${rest}" ">" tag_end)
    if(tag_end EQUAL -1)
      break()
    endif()
    string(SUBSTRING "${rest}" 0 ${tag_end} opening)
    math(EXPR body_start "${tag_end} + 1")
    string(SUBSTRING "${rest}" ${body_start} -1 rest)
    string(FIND "${rest}" "</${tag}" close)
    if(close EQUAL -1)
      message(FATAL_ERROR "unclosed <${tag}> in a front-end page")
    endif()
    string(SUBSTRING "${rest}" 0 ${close} body)
    string(SUBSTRING "${rest}" ${close} -1 rest)
    string(REGEX MATCH "[ \t\r\n]src[ \t\r\n]*=" has_src "${opening}")
    # The next character must end the tag name ("<scripts" is another element).
    string(LENGTH "${tag}" tag_length)
    math(EXPR after_name "${tag_length} + 1")
    string(SUBSTRING "${opening}" ${after_name} 1 next)
    if(NOT has_src AND (next STREQUAL "" OR next MATCHES "[ \t\r\n/]"))
      string(SHA256 digest "${body}")
      hex_to_base64("${digest}" b64)
      list(APPEND found "${directive}|sha256-${b64}")
    endif()
  endwhile()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files LIST_DIRECTORIES FALSE RELATIVE "${FRONTEND_DIR}" "${FRONTEND_DIR}/*")
list(SORT files)

string(REPEAT "0x[0-9a-f][0-9a-f]," 16 sixteen)
set(arrays "")
set(entries "")
set(hashes "")
set(count 0)
foreach(rel IN LISTS files)
  if(rel MATCHES "(^|/)\\.")
    continue()  # editor and system files
  endif()
  if(NOT rel MATCHES "^[A-Za-z0-9._/-]+$")
    message(FATAL_ERROR "front-end file name outside [A-Za-z0-9._/-]: ${rel}")
  endif()
  set(abs "${FRONTEND_DIR}/${rel}")
  file(READ "${abs}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(${sixteen})" "\\1\n    " bytes "${bytes}")
  # A trailing zero keeps empty files valid arrays; it is not part of the asset.
  string(APPEND arrays "constexpr std::uint8_t kAsset${count}[] = {\n    ${bytes}0x00};\n")
  content_type_of("${rel}" type)
  string(APPEND entries "    {\"/${rel}\", {kAsset${count}, ${size}}, \"${type}\"},\n")
  if(type STREQUAL "text/html")
    file(READ "${abs}" page)
    inline_hashes("${page}" "script" "script-src" hashes)
    inline_hashes("${page}" "style" "style-src" hashes)
  endif()
  math(EXPR count "${count} + 1")
endforeach()
list(REMOVE_DUPLICATES hashes)

set(hash_entries "")
foreach(entry IN LISTS hashes)
  string(REPLACE "|" "\", \"" entry "${entry}")
  string(APPEND hash_entries "    {\"${entry}\"},\n")
endforeach()

if(count EQUAL 0)
  set(asset_table "std::span<const EmbeddedAsset> generated_assets() { return {}; }\n")
else()
  string(CONCAT asset_table
    "namespace {\nconstexpr EmbeddedAsset kAssets[] = {\n${entries}};\n}  // namespace\n\n"
    "std::span<const EmbeddedAsset> generated_assets() { return kAssets; }\n")
endif()
if(hash_entries STREQUAL "")
  set(hash_table "std::span<const CspHash> generated_csp_hashes() { return {}; }\n")
else()
  string(CONCAT hash_table
    "namespace {\nconstexpr CspHash kCspHashes[] = {\n${hash_entries}};\n}  // namespace\n\n"
    "std::span<const CspHash> generated_csp_hashes() { return kCspHashes; }\n")
endif()

string(CONCAT source
  "// Generated from frontend/ by cmake/EmbedAssets.cmake at build time; do not edit.\n"
  "#include <cstdint>\n\n#include \"context/embedded_assets.h\"\n\n"
  "namespace launcher::context::detail {\n\nnamespace {\n${arrays}}  // namespace\n\n"
  "${asset_table}\n${hash_table}\n}  // namespace launcher::context::detail\n")

file(WRITE "${OUTPUT}" "${source}")
