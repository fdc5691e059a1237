#pragma once
#include <string>
#include <string_view>

#include "export/quiren_package.h"

namespace quiren {

// An EPUB 3 book of a Markdown or plain-text document: "mimetype" first and stored, the
// container, a package document whose title, date and language come from the front matter, a
// navigation document from the headings, one XHTML file per level-1/2 section, and the images
// and font faces it shows. `modified` is the dcterms:modified stamp ("2026-01-02T03:04:05Z").
// Throws CommandError for other formats and for text that is not UTF-8.
std::string build_epub(std::string_view bytes, const std::string& path, std::string_view modified);

// Builds the book of the file at `path` and writes it to `dest` in one atomic step.
PackageWritten export_epub(const std::string& path, const std::string& dest);

}  // namespace quiren
