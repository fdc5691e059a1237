/*
 * Builds zip archives in memory and unpacks them under caller-set limits, with every libzip call
 * going through function pointers bound on first use. ZipBuilder opens an archive over a memory
 * source, takes entries through add, and gives up the bytes in one finish call, after which add
 * and finish both throw. read_zip goes the other way in two passes: the first judges names, file
 * types and declared sizes, the second decompresses the accepted entries. libzip failures are
 * reported as CommandError, with the library's message copied out before the object that holds it
 * is released.
 */
#include "export/zip_archive.h"

#include <sys/stat.h>
#include <zip.h>

#include <set>
#include <stdexcept>
#include <string>

#include "util/error.h"
#include "util/shared_library.h"

namespace quiren {

namespace {

// libzip serves only exports and package imports, so it is opened on the first of those rather
// than at every start: with the crypto library it brings, it is among the costliest to bind.
#define QUIREN_ZIP_FUNCTIONS(X)       \
  X(zip_close)                        \
  X(zip_discard)                      \
  X(zip_error_fini)                   \
  X(zip_error_init)                   \
  X(zip_error_strerror)               \
  X(zip_fclose)                       \
  X(zip_file_add)                     \
  X(zip_file_get_external_attributes) \
  X(zip_file_set_mtime)               \
  X(zip_file_strerror)                \
  X(zip_fopen_index)                  \
  X(zip_fread)                        \
  X(zip_get_num_entries)              \
  X(zip_open_from_source)             \
  X(zip_set_file_compression)         \
  X(zip_source_buffer)                \
  X(zip_source_buffer_create)         \
  X(zip_source_close)                 \
  X(zip_source_free)                  \
  X(zip_source_keep)                  \
  X(zip_source_open)                  \
  X(zip_source_read)                  \
  X(zip_source_stat)                  \
  X(zip_stat_index)                   \
  X(zip_stat_init)                    \
  X(zip_strerror)

struct ZipFunctions {
// A declaration has no room for parentheses around the name.
#define QUIREN_ZIP_MEMBER(name) decltype(&::name) name;  // NOLINT(bugprone-macro-parentheses)
  // One list drives both the members and their loading, so a function called through libzip() must
  // be in it. For zip_close this expands to `decltype(&::zip_close) zip_close;`, where the leading
  // `::` picks libzip's own declaration over the member of the same name.
  QUIREN_ZIP_FUNCTIONS(QUIREN_ZIP_MEMBER)
#undef QUIREN_ZIP_MEMBER
};

// The function-local static makes the first caller do the loading while other threads wait; later
// calls just return the table.
const ZipFunctions& libzip() {
  // A failed load is not kept: the next call tries again.
  static const ZipFunctions functions = [] {
    try {
      // Static as well, because the pointers in the table are usable only while the library stays
      // loaded.
      static const SharedLibrary library(QUIREN_LIBZIP_SONAME);
      ZipFunctions f{};
#define QUIREN_ZIP_LOAD(name) f.name = library.function<decltype(&::name)>(#name);
      QUIREN_ZIP_FUNCTIONS(QUIREN_ZIP_LOAD)
#undef QUIREN_ZIP_LOAD
      return f;
    } catch (const std::runtime_error& e) {
      // Callers handle CommandError, so the loader's runtime_error is translated here with its
      // reason kept.
      throw CommandError(std::string("Archives are unavailable: ") + e.what());
    }
  }();
  return functions;
}

// Returns a copy because the text belongs to the error object: call this before zip_error_fini, as
// the callers here do.
std::string zip_message(zip_error_t* error) {
  std::string text = libzip().zip_error_strerror(error);
  return text;
}

}  // namespace

struct ZipBuilder::Impl {
  // Holds the extra reference taken by zip_source_keep, apart from the one the archive owns, and
  // is released in the destructor.
  zip_source_t* source = nullptr;
  // Null once finish has closed or discarded the archive, which is how add and finish recognise a
  // spent builder.
  zip_t* archive = nullptr;
  // libzip reads each entry's data only when the archive is closed, so the buffers live here.
  std::vector<std::string> buffers;
};

ZipBuilder::ZipBuilder() : impl_(new Impl) {
  zip_error_t error;
  libzip().zip_error_init(&error);
  impl_->source = libzip().zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!impl_->source) {
    std::string message = zip_message(&error);
    libzip().zip_error_fini(&error);
    delete impl_;
    throw CommandError("Failed to build archive: " + message);
  }
  // Kept alive past zip_close so the finished bytes can be read back from it.
  libzip().zip_source_keep(impl_->source);
  // On success the archive takes over one reference to the source and the kept one stays with the
  // builder.
  impl_->archive = libzip().zip_open_from_source(impl_->source, ZIP_TRUNCATE, &error);
  if (!impl_->archive) {
    std::string message = zip_message(&error);
    libzip().zip_error_fini(&error);
    libzip().zip_source_free(impl_->source);
    delete impl_;
    throw CommandError("Failed to build archive: " + message);
  }
  libzip().zip_error_fini(&error);
}

ZipBuilder::~ZipBuilder() {
  // Reached with an archive only when finish was not called; discarding drops the pending entries
  // without writing them.
  if (impl_->archive) libzip().zip_discard(impl_->archive);
  if (impl_->source) libzip().zip_source_free(impl_->source);
  delete impl_;
}

void ZipBuilder::add(std::string_view name, std::string data, bool stored) {
  if (!impl_->archive) throw CommandError("Failed to build archive: already finished");
  impl_->buffers.push_back(std::move(data));
  const std::string& kept = impl_->buffers.back();
  zip_source_t* source = libzip().zip_source_buffer(impl_->archive, kept.data(), kept.size(), 0);
  if (!source) throw CommandError(std::string("Failed to build archive: ") + libzip().zip_strerror(impl_->archive));
  zip_int64_t index = libzip().zip_file_add(impl_->archive, std::string(name).c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // zip_file_add takes ownership of the source only when it succeeds, so a refused one is still
    // ours to free.
    libzip().zip_source_free(source);
    throw CommandError(std::string("Failed to build archive: ") + libzip().zip_strerror(impl_->archive));
  }
  libzip().zip_set_file_compression(impl_->archive, static_cast<zip_uint64_t>(index),
                                    stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, stored ? 0 : 9);
  // A fixed time keeps the same document's package byte-for-byte the same.
  libzip().zip_file_set_mtime(impl_->archive, static_cast<zip_uint64_t>(index), 315532800, 0);
}

std::string ZipBuilder::finish() {
  if (!impl_->archive) throw CommandError("Failed to build archive: already finished");
  // Compression and writing happen here, so a problem with an entry's data can surface now rather
  // than in add.
  if (libzip().zip_close(impl_->archive) < 0) {
    std::string message = libzip().zip_strerror(impl_->archive);
    // A failed zip_close leaves the archive open. It is discarded and cleared here so the
    // destructor does not release it a second time.
    libzip().zip_discard(impl_->archive);
    impl_->archive = nullptr;
    throw CommandError("Failed to build archive: " + message);
  }
  impl_->archive = nullptr;
  zip_stat_t st;
  libzip().zip_stat_init(&st);
  // The archive is gone by now, but the kept source holds the finished bytes; its size is needed
  // first to allocate the result.
  if (libzip().zip_source_stat(impl_->source, &st) < 0 || libzip().zip_source_open(impl_->source) < 0)
    throw CommandError("Failed to build archive: cannot read it back");
  std::string out(static_cast<std::size_t>(st.size), '\0');
  zip_int64_t got = libzip().zip_source_read(impl_->source, out.data(), out.size());
  libzip().zip_source_close(impl_->source);
  if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) throw CommandError("Failed to build archive: short read");
  return out;
}

// Accepts relative, slash-separated names whose parts are all ordinary. "img/a.png" passes, while
// "/a", "a/../b", "a//b" and "c:x" fail.
bool safe_entry_name(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  std::size_t start = 0;
  // The `<=` lets a trailing slash produce one last empty part: for "a/" start becomes 2, equal to
  // the size, and the name is refused. read_zip therefore strips a folder's slash before asking.
  while (start <= name.size()) {
    std::size_t slash = name.find('/', start);
    std::string_view part =
        name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    for (char c : part)
      if (c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

std::vector<ZipEntry> read_zip(std::string_view bytes, const ZipLimits& limits) {
  zip_error_t error;
  libzip().zip_error_init(&error);
  // The source borrows `bytes` rather than copying them, so they must stay alive until the archive
  // is discarded; the returned entries own their data.
  zip_source_t* source = libzip().zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = source ? libzip().zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
  if (!archive) {
    std::string message = zip_message(&error);
    libzip().zip_error_fini(&error);
    // A failed open does not consume the source, so it is freed here; a null source means creating
    // it was what failed.
    if (source) libzip().zip_source_free(source);
    throw CommandError("Not a readable package: " + message);
  }
  libzip().zip_error_fini(&error);
  struct Closer {
    zip_t* a;
    // Runs on every exit below, including each refusal, and discards because nothing was changed.
    ~Closer() { libzip().zip_discard(a); }
  } closer{archive};

  zip_int64_t count = libzip().zip_get_num_entries(archive, 0);
  // The sign is tested first, since -1 signals an error and the cast would turn it into a huge
  // count.
  if (count < 0 || static_cast<std::uint64_t>(count) > limits.max_entries)
    throw CommandError("Package refused: too many entries");

  // Everything is checked before anything is read, so a bad entry late in the archive costs
  // no work and leaves nothing behind.
  std::vector<std::pair<zip_uint64_t, std::string>> wanted;
  std::set<std::string> names;
  std::uint64_t total = 0;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    zip_stat_t st;
    // libzip fills in a stat field only when its `valid` bit is set, so name and size are
    // confirmed before use.
    if (libzip().zip_stat_index(archive, i, 0, &st) < 0 || !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE))
      throw CommandError("Package refused: an entry cannot be read");
    std::string name = st.name;
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (libzip().zip_file_get_external_attributes(archive, i, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
      // Archives made on Unix keep the file mode in the upper 16 bits: 0xA1FF0000 shifts down to
      // 0xA1FF, a symbolic link. A mode of zero carries no type and is let through.
      mode_t mode = static_cast<mode_t>(attributes >> 16);
      if (S_ISLNK(mode)) throw CommandError("Package refused: \"" + name + "\" is a symbolic link");
      if (mode != 0 && !S_ISREG(mode) && !S_ISDIR(mode))
        throw CommandError("Package refused: \"" + name + "\" is not a plain file");
    }
    bool folder = !name.empty() && name.back() == '/';
    std::string_view bare(name);
    if (folder) bare.remove_suffix(1);
    if (!safe_entry_name(bare)) throw CommandError("Package refused: \"" + name + "\" would land outside the folder");
    // Folder entries have their name and type checked but are not returned, nor counted towards
    // duplicates or sizes.
    if (folder) continue;
    if (!names.insert(name).second) throw CommandError("Package refused: \"" + name + "\" appears twice");
    if (st.size > limits.max_entry_bytes) throw CommandError("Package refused: \"" + name + "\" is too large");
    std::uint64_t packed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    // Entries up to 1 MiB skip the ratio test. Above that, 10 MiB packed into 10 KiB gives 1024. A
    // packed size of zero or unknown divides by 1, so the ratio becomes the full size.
    if (st.size > std::uint64_t{1024} * 1024 && st.size / std::max<std::uint64_t>(packed, 1) > limits.max_ratio)
      throw CommandError("Package refused: \"" + name + "\" expands too far");
    // Testing the total after each addition, with each entry already capped, means it can pass the
    // limit by at most one entry's size before the refusal.
    total += st.size;
    if (total > limits.max_total_bytes) throw CommandError("Package refused: its contents are too large");
    wanted.emplace_back(i, std::move(name));
  }

  std::vector<ZipEntry> out;
  for (auto& [index, name] : wanted) {
    zip_stat_t st;
    libzip().zip_stat_index(archive, index, 0, &st);
    zip_file_t* file = libzip().zip_fopen_index(archive, index, 0);
    if (!file) throw CommandError("Package refused: \"" + name + "\": " + libzip().zip_strerror(archive));
    // One byte more than declared, so data longer than its header says is caught.
    std::string data(static_cast<std::size_t>(st.size) + 1, '\0');
    std::size_t got = 0;
    bool failed = false;
    // zip_fread may return less than asked, so it is repeated until the data ends or the buffer
    // fills. For a declared size of 5 the buffer is 6: honest data stops at 5, longer data reaches
    // 6 and fails the comparison below.
    while (got < data.size()) {
      zip_int64_t n = libzip().zip_fread(file, data.data() + got, data.size() - got);
      if (n < 0) {
        failed = true;
        break;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    // The error text belongs to the open file, so it is copied before zip_fclose.
    std::string why = failed ? libzip().zip_file_strerror(file) : "";
    libzip().zip_fclose(file);
    if (failed) {
      std::string message = "Package refused: \"";
      message.append(name).append("\": ").append(why);
      throw CommandError(message);
    }
    if (got != st.size) throw CommandError("Package refused: \"" + name + "\" is not the size it says");
    // Drops the extra probe byte, leaving exactly the entry's data.
    data.resize(got);
    out.push_back({std::move(name), std::move(data)});
  }
  return out;
}

}  // namespace quiren
