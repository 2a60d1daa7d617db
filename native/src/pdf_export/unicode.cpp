#include "pdf_export/unicode.hpp"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>

#include <stdexcept>

namespace kestrelon::pdf {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {

const icu::Normalizer2& nfc_normalizer() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status) || !nfc) throw std::runtime_error("the NFC normalizer is missing");
  return *nfc;
}

// Below U+0300 every character is its own NFC form and none combines with
// what comes before it; UTF-8 lead bytes from 0xCC on start U+0300 and up.
bool below_combining_marks(std::string_view text) {
  for (char ch : text)
    if (static_cast<unsigned char>(ch) >= 0xCC) return false;
  return true;
}

}  // namespace

bool is_nfc(std::string_view text) {
  if (below_combining_marks(text)) return true;
  UErrorCode status = U_ZERO_ERROR;
  const bool yes = nfc_normalizer().isNormalizedUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())),
                                                     status);
  return U_SUCCESS(status) && yes;
}

std::string to_nfc(std::string_view text) {
  if (is_nfc(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  nfc_normalizer().normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr,
                                 status);
  if (U_FAILURE(status)) return std::string(text);
  return out;
}

namespace {

// Simple upper-case mapping; 0 when the character has none.
char32_t upper_of(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  if (c < 0x80) return 0;
  if (c == 0xB5) return 0x039C;  // micro sign -> Greek capital mu
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  if (c == 0xFF) return 0x0178;
  if (c >= 0x0100 && c <= 0x017F) {
    if (c == 0x0131) return 'I';  // dotless i
    if (c == 0x017F) return 'S';  // long s
    if (c == 0x0138 || c == 0x0149) return 0;
    // Pairs start on even code points, except U+0139..U+0148 and U+0179..U+017E.
    bool odd_pairs = (c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E);
    bool lower = odd_pairs ? (c % 2 == 0) : (c % 2 == 1);
    return lower ? c - 1 : 0;
  }
  if (c == 0x0192) return 0x0191;  // florin
  if (c >= 0x03B1 && c <= 0x03C9 && c != 0x03C2) return c - 0x20;  // Greek
  if (c == 0x03C2) return 0x03A3;                                   // final sigma
  if (c == 0x03AC) return 0x0386;
  if (c >= 0x03AD && c <= 0x03AF) return c - 0x25;
  if (c == 0x03CC) return 0x038C;
  if (c == 0x03CD || c == 0x03CE) return c - 0x3F;
  if (c >= 0x0430 && c <= 0x044F) return c - 0x20;  // Cyrillic
  if (c >= 0x0450 && c <= 0x045F) return c - 0x50;
  return 0;
}

}  // namespace

std::string to_upper(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = next_utf8(text, i);
    if (c == 0xDF) {  // sharp s
      out += "SS";
      continue;
    }
    if (c == 0x0149) {  // n preceded by apostrophe
      append_utf8(out, 0x02BC);
      out += 'N';
      continue;
    }
    char32_t u = upper_of(c);
    append_utf8(out, u ? u : c);
  }
  return out;
}

}  // namespace kestrelon::pdf
