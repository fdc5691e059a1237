#include "documents/open.h"

#include <cerrno>
#include <optional>

#include "documents/encoding.h"
#include "util/error.h"
#include "util/fs.h"

namespace quiren {

namespace {

[[noreturn]] void read_failed(const std::string& os_error) {
  throw CommandError("Failed to read file: " + os_error);
}

const FormatDescriptor& require_format(const FormatRegistry& registry, std::string_view path) {
  const FormatDescriptor* format = registry.detect(path);
  if (!format) throw CommandError(FormatError::unsupported().what());
  return *format;
}

ParsedContent parse_with(const FormatDescriptor& format, std::string_view bytes, const std::string& path) {
  try {
    return format.parse(bytes, path);
  } catch (const FormatError& e) {
    throw CommandError(e.what());
  }
}

// Feeds the file to the format in pieces, so only the part the format keeps is in memory
// however large the file is; the whole file is still read (a CSV table, for one, must be
// checked as UTF-8 to its end).
ParsedContent stream_with(const FormatDescriptor& format, const std::string& path) {
  std::optional<fs::RegularFile> file;
  try {
    file.emplace(path);
  } catch (const fs::IoError& e) {
    read_failed(e.what());
  }

  const ChunkSource next = ChunkSource::reading(
      [&](char* into, std::size_t max) -> std::size_t {
        try {
          return file->read(into, max);
        } catch (const fs::IoError& e) {
          read_failed(e.what());
        }
      },
      file->size_at_open(),
      [&](std::uint64_t offset, char* into, std::size_t max) -> std::size_t {
        try {
          return file->read_at(offset, into, max);
        } catch (const fs::IoError& e) {
          read_failed(e.what());
        }
      });
  try {
    return format.stream(next, path);
  } catch (const FormatError& e) {
    throw CommandError(e.what());
  }
}

}  // namespace

std::string read_document(const std::string& path) {
  try {
    return fs::read_file(path);
  } catch (const fs::IoError& e) {
    read_failed(e.what());
  }
}

ParsedContent parse_document(const FormatRegistry& registry, std::string_view bytes, const std::string& path) {
  return parse_with(require_format(registry, path), bytes, path);
}

ParsedContent open_document(const FormatRegistry& registry, const std::string& path) {
  const FormatDescriptor* format = registry.detect(path);
  // An unsupported path is still read first, so a missing file says so rather than
  // "unsupported format".
  if (!format) {
    read_document(path);
    throw CommandError(FormatError::unsupported().what());
  }
  if (format->stream) return stream_with(*format, path);
  return parse_with(*format, read_document(path), path);
}

ParsedContent open_document_as(const FormatRegistry& registry, const std::string& path, const std::string& encoding) {
  std::string bytes = read_document(path);
  const FormatDescriptor& format = require_format(registry, path);
  std::string text = convert_to_utf8(bytes, encoding);
  std::string().swap(bytes);
  ParsedContent content = parse_with(format, text, path);
  if (content.format == "Plaintext" && content.data.is_object()) content.data["encoding"] = encoding;
  return content;
}

}  // namespace quiren
