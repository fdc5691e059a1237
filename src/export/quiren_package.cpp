/*
 * Packs a document with its sidecar and relative images into a zip held in memory, and unpacks
 * such a zip into a folder. Export gathers the parts, writes a manifest naming what was really
 * found, then replaces the destination atomically. Import works in phases: read and check the
 * archive, identify the document, classify the other entries, look at the destination, and write
 * last. Keep that order, because a refusal in an earlier phase has to leave the disk untouched.
 * Image paths go through the same name check in both directions.
 */
#include "export/quiren_package.h"

#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "documents/open.h"
#include "export/export_images.h"
#include "export/export_sanitize.h"
#include "export/zip_archive.h"
#include "formats/markdown_cmark.h"
#include "formats/markdown_frontmatter.h"
#include "formats/markdown_html.h"
#include "sidecar/location.h"
#include "sidecar/sidecar_file.h"
#include "util/error.h"
#include "util/fs.h"
#include "util/json_out.h"
#include "util/mime.h"
#include "util/percent.h"
#include "util/stored_file.h"
#include "util/utf8.h"

namespace quiren {

namespace {

namespace stdfs = std::filesystem;

// Bounds the archive file itself, before it is loaded into memory. The unpacked sizes are bounded
// separately by the limits in read_zip.
constexpr std::uint64_t kMaxPackageBytes = 1024ull * 1024 * 1024;

bool is_markdown(const std::string& path) {
  std::string ext = stdfs::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".md" || ext == ".markdown" || ext == ".mdown" || ext == ".mkd" || ext == ".mkdn" || ext == ".mdx";
}

bool is_image_name(std::string_view name) {
  auto dot = name.rfind('.');
  auto slash = name.rfind('/');
  // The dot has to lie in the last path component: in "a.b/c" the dot at 1 comes before the slash
  // at 3, so the name has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return false;
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const mime::Entry* entry = mime::find(ext);
  return entry && entry->image;
}

// The entry name of an image source below the document's folder, or nothing for a remote,
// absolute or escaping source.
std::optional<std::string> relative_image_entry(std::string_view src) {
  auto cut = src.find_first_of("?#");
  if (cut != std::string_view::npos) src = src.substr(0, cut);
  if (src.empty() || src.front() == '/') return std::nullopt;
  auto colon = src.find(':');
  auto slash = src.find('/');
  if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) return std::nullopt;
  // Decoding follows the cut at "?" and "#", so an encoded "%3F" stays part of the file name. It
  // comes before the normalising, so an encoded ".." is resolved like a plain one.
  auto decoded = percent_decode(src);
  if (!decoded) return std::nullopt;
  // Normalising gives one file one entry name: "img/../pics/a%20b.png" becomes "pics/a b.png". A
  // path that climbs out, such as "../a.png", keeps its leading ".." and is refused by the next
  // check.
  std::string normal = stdfs::path(*decoded).lexically_normal().generic_string();
  if (!safe_entry_name(normal)) return std::nullopt;
  return normal;
}

// Every image source the document's rendered Markdown names, in order, once each.
std::vector<std::string> image_sources(std::string_view text) {
  auto split = markdown::split_frontmatter(text);
  markdown::Document doc = markdown::parse(split.body, markdown::Dialect::Gfm);
  std::string body = markdown::render_html(doc.get(), markdown::HeadingStyle::Inline);
  std::vector<std::string> sources;
  // The sanitiser finds the sources exactly as the browser would; nothing is embedded here.
  sanitize_export_html(body, [&](std::string_view src) -> std::optional<std::string> {
    sources.emplace_back(src);
    return std::nullopt;
  });
  return sources;
}

std::string document_name(const std::string& path) {
  std::string name = stdfs::path(path).filename().string();
  if (name.empty() || name == "." || name == "..") throw CommandError("Invalid source path");
  return name;
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  // Compares the files themselves rather than their spelling, so a link to the document is
  // recognised too. An error, such as a destination that does not exist yet, counts as "not the
  // same" and lets the export go on.
  return stdfs::equivalent(a, b, ec);
}

}  // namespace

std::string build_quiren_package(const std::string& path) {
  std::string name = document_name(path);
  std::string text = read_document(path);

  std::optional<std::string> sidecar_entry;
  std::string sidecar_text;
  if (auto where = sidecar_location(path)) {
    bool damaged = false;
    // A sidecar that cannot be read or parsed is left out and the manifest says null. Packing it
    // anyway would make a package that import refuses, since import parses the sidecar as well.
    if (auto stored = stored_file::read(where->file, damaged); stored && parse_sidecar(*stored)) {
      sidecar_entry = ".quiren/" + name + ".quiren.json";
      sidecar_text = std::move(*stored);
    }
  }

  std::vector<std::pair<std::string, std::string>> images;
  // validate returns an error when there is one, so the negation means the text is valid UTF-8.
  // Other documents are packed without images.
  if (is_markdown(path) && !utf8::validate(text)) {
    // Seeded with the names the package itself uses, so an image cannot claim one of them.
    // read_zip refuses repeated names, which would make the whole package unreadable.
    std::set<std::string> seen{"mimetype", "quiren.json", name};
    for (const std::string& src : image_sources(text)) {
      auto entry = relative_image_entry(src);
      // Import accepts nothing but the sidecar under ".quiren/", so an image from there is
      // skipped. The insert also merges sources that differ in spelling but normalise to one
      // entry.
      if (!entry || entry->starts_with(".quiren/") || !seen.insert(*entry).second) continue;
      // An image that cannot be had is left out without failing the export. The lookup gets the
      // source as written in the document, while the archive gets the normalised name.
      if (auto image = read_local_image(src, path)) images.emplace_back(*entry, std::move(image->bytes));
    }
  }

  Json manifest = {{"format", "quiren"},
                   {"version", 1},
                   {"document", name},
                   {"sidecar", sidecar_entry ? Json(*sidecar_entry) : Json(nullptr)},
                   {"images", Json::array()}};
  // Lists the images actually loaded, not the sources the document mentions.
  for (const auto& image : images) manifest["images"].push_back(image.first);

  ZipBuilder zip;
  zip.add("mimetype", kQuirenPackageType, true);
  zip.add("quiren.json", json_out::stored(manifest));
  zip.add(name, std::move(text));
  if (sidecar_entry) zip.add(*sidecar_entry, std::move(sidecar_text));
  for (auto& [entry, bytes] : images) zip.add(entry, std::move(bytes));
  return zip.finish();
}

PackageWritten export_quiren(const std::string& path, const std::string& dest) {
  if (dest.empty()) throw CommandError("No destination given");
  // Has to come before the write, which would otherwise replace the document with its own package.
  if (same_file(path, dest)) throw CommandError("The package cannot replace the document itself");
  std::string bytes = build_quiren_package(path);
  try {
    fs::write_file_atomic(dest, bytes);
  } catch (const fs::IoError& e) {
    throw CommandError(std::string("Failed to write file: ") + e.what());
  }
  return {dest, bytes.size()};
}

PackageImported import_quiren(const std::string& path, const std::string& dest) {
  if (dest.empty()) throw CommandError("No destination folder given");
  std::string archive;
  try {
    fs::RegularFile file(path);
    // Checked ahead of read_file, so an oversized file is never loaded.
    if (file.size_at_open() > kMaxPackageBytes) throw CommandError("Package refused: the file is too large");
    archive = fs::read_file(path);
  } catch (const fs::IoError& e) {
    throw CommandError(std::string("Failed to read file: ") + e.what());
  }
  std::vector<ZipEntry> entries = read_zip(archive);

  const ZipEntry* type = nullptr;
  const ZipEntry* manifest_entry = nullptr;
  // The pointers taken here and below point into this vector, so entries must not grow or be
  // reordered from now on.
  for (const ZipEntry& e : entries) {
    if (e.name == "mimetype") type = &e;
    if (e.name == "quiren.json") manifest_entry = &e;
  }
  // The type is compared byte for byte: even a trailing newline makes the package unrecognised.
  if (!type || type->data != kQuirenPackageType || !manifest_entry) throw CommandError("Not a .quiren package");
  auto manifest = stored_file::parse(manifest_entry->data);
  if (!manifest || !manifest->is_object() || manifest->value("format", "") != "quiren" ||
      !(*manifest)["version"].is_number_integer() || (*manifest)["version"].get<int>() != 1 ||
      !(*manifest)["document"].is_string())
    throw CommandError("Not a .quiren package: its quiren.json is not one Quiren reads");
  std::string document = (*manifest)["document"].get<std::string>();
  // The document lands directly in the destination, so its name may hold no slash. The name
  // ".quiren" is refused because the sidecar's folder needs it.
  if (!safe_entry_name(document) || document.find('/') != std::string::npos || document == ".quiren")
    throw CommandError("Package refused: the document name \"" + document + "\" is not a plain file name");
  std::string sidecar_entry = ".quiren/" + document + ".quiren.json";

  // What may come out: the document, its sidecar and images. Anything else is refused rather than
  // dropped, so a package never lands only half of what it claims to hold.
  const ZipEntry* doc = nullptr;
  std::vector<const ZipEntry*> unpacked;
  for (const ZipEntry& e : entries) {
    // Compares addresses, so exactly the two entries found above are passed over. The manifest's
    // "sidecar" and "images" values are not consulted: what an entry may be follows from its name.
    if (&e == type || &e == manifest_entry) continue;
    if (e.name == document) {
      doc = &e;
    } else if (e.name == sidecar_entry) {
      if (!parse_sidecar(e.data)) throw CommandError("Package refused: its sidecar is not valid");
    } else if (e.name.starts_with(".quiren/") || !is_image_name(e.name)) {
      throw CommandError("Package refused: \"" + e.name + "\" is not the document, its sidecar or an image");
    }
    unpacked.push_back(&e);
  }
  if (!doc) throw CommandError("Package refused: the document \"" + document + "\" is missing");

  stdfs::path root(dest);
  struct stat st {};
  // lstat does not follow links, so a destination that is itself a link is refused even when it
  // leads to a folder. A missing destination passes and is created later.
  if (::lstat(root.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
    throw CommandError("The destination is not a folder: " + dest);

  // No file is replaced, and no folder on the way may be a link that leads elsewhere.
  for (const ZipEntry* e : unpacked) {
    stdfs::path rel(e->name);
    stdfs::path at = root;
    for (auto it = rel.begin(); it != rel.end(); ++it) {
      at /= *it;
      bool last = std::next(it) == rel.end();
      // Once a component is missing, nothing below it can exist, so the rest of the path needs no
      // look. For "img/a.png" with no "img" folder the walk ends after one step.
      if (::lstat(at.c_str(), &st) != 0) break;
      if (last) throw CommandError("Not overwriting " + at.string() + ": it already exists");
      if (!S_ISDIR(st.st_mode)) throw CommandError("Package refused: " + at.string() + " is not a plain folder");
    }
  }

  // The document goes last: when it is there, all it shows is there too.
  std::stable_partition(unpacked.begin(), unpacked.end(), [&](const ZipEntry* e) { return e != doc; });
  PackageImported out;
  out.document = (root / document).string();
  try {
    stored_file::create_folders(root);
    for (const ZipEntry* e : unpacked) {
      stdfs::path target = root / e->name;
      stored_file::create_folders(target.parent_path());
      fs::write_file_atomic(target, e->data);
      out.files.push_back(target.string());
    }
  } catch (const fs::IoError& e) {
    throw CommandError(std::string("Failed to write file: ") + e.what());
  }
  // The document was written last but is reported first. Rotating through reverse iterators moves
  // the final element to the front and keeps the others in order: {a.png, b.png, doc} becomes
  // {doc, a.png, b.png}. The list holds at least the document, so the step of one is valid.
  std::rotate(out.files.rbegin(), out.files.rbegin() + 1, out.files.rend());
  return out;
}

}  // namespace quiren
