/*
 * Recognizes white space, brings UTF-8 text to Normalization Form C and picks the capital that
 * stands for a lower-case letter. to_nfc first asks is_nfc, which scans the bytes before it turns
 * to ICU, so plain Latin text is copied without the normalizer. A missing normalizer throws, while
 * a failed normalization gives the text back unchanged.
 */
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
  // Plain char may be signed; without the cast, bytes from 0x80 up could compare as negative and
  // pass.
  for (char ch : text)
    if (static_cast<unsigned char>(ch) >= 0xCC) return false;
  return true;
}

}  // namespace

bool is_nfc(std::string_view text) {
  if (below_combining_marks(text)) return true;
  UErrorCode status = U_ZERO_ERROR;
  const bool yes =
      nfc_normalizer().isNormalizedUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), status);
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

char32_t small_capital(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  // é, 0xE9, gives É, 0xC9. The gap at 0xF7 is the division sign.
  if ((c >= 0xE0 && c <= 0xF6) || (c >= 0xF8 && c <= 0xFE)) return c - 0x20;
  switch (c) {
    // Subtracting 0x20 here would give 0xDF, which is ß, so ÿ needs its own case.
    case 0xFF:
      return 0x0178;  // ÿ
    case 0x0161:
      return 0x0160;  // š
    case 0x0153:
      return 0x0152;  // œ
    case 0x017E:
      return 0x017D;  // ž
    default:
      return 0;
  }
}

}  // namespace kestrelon::pdf
