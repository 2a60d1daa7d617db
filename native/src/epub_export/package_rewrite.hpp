#pragma once
// The last step of an EPUB export: the package document gains what the
// builder cannot write (subtitle, ISBN, publisher, contributors, series) and
// distinct ids for its language elements.
#include <optional>
#include <string>
#include <string_view>

#include "common/errors.hpp"

namespace kestrelon::epub {

struct EpubMetadata;

// The ISBN, publisher, contributor and series lines of a metadata record:
// complete lines of four spaces, one element and a line feed.
std::string extra_opf_metadata(const EpubMetadata& metadata);

// The edited text of a package document.
std::string rewrite_package_text(std::string text, std::string_view extra, const std::optional<std::string>& subtitle);

// Copies the container entry by entry, raw, except each entry whose name ends
// in "content.opf", which is rewritten and recompressed. Throws CommandError
// with the ZIP layer's message.
Bytes rewrite_package_document(Bytes epub, std::string_view extra, const std::optional<std::string>& subtitle);

}  // namespace kestrelon::epub
