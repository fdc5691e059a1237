/*
 * Builds and reads zip archives in memory through libzip, turning its failures into CommandError.
 * A builder is constructed, given its entries and finished once; compression happens at that last
 * step, and the bytes are then copied out of the memory source. Reading takes two passes: the
 * first judges names, modes and declared sizes, the second unpacks what was accepted and holds the
 * data to those declared sizes. Both sides follow libzip's ownership rules, where a source passes
 * to the archive only when the call taking it succeeds.
 */
#include "export/zip_archive.h"

#include <sys/stat.h>
#include <zip.h>

#include <set>

#include "util/error.h"

namespace quiren {

namespace {

std::string zip_message(zip_error_t* error) {
  // Copies the text, because the pointer belongs to the error and would not outlive
  // zip_error_fini.
  std::string text = zip_error_strerror(error);
  return text;
}

}  // namespace

struct ZipBuilder::Impl {
  zip_source_t* source = nullptr;
  zip_t* archive = nullptr;
  // libzip reads each entry's data only when the archive is closed, so the buffers live here.
  std::vector<std::string> buffers;
};

ZipBuilder::ZipBuilder() : impl_(new Impl) {
  zip_error_t error;
  zip_error_init(&error);
  // Starts as an empty buffer that libzip replaces with the archive's bytes on close.
  impl_->source = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!impl_->source) {
    std::string message = zip_message(&error);
    zip_error_fini(&error);
    // The destructor does not run for an object whose constructor throws, so impl_ has to be
    // deleted here.
    delete impl_;
    throw CommandError("Failed to build archive: " + message);
  }
  // Kept alive past zip_close so the finished bytes can be read back from it.
  zip_source_keep(impl_->source);
  impl_->archive = zip_open_from_source(impl_->source, ZIP_TRUNCATE, &error);
  if (!impl_->archive) {
    std::string message = zip_message(&error);
    zip_error_fini(&error);
    zip_source_free(impl_->source);
    delete impl_;
    throw CommandError("Failed to build archive: " + message);
  }
  zip_error_fini(&error);
}

ZipBuilder::~ZipBuilder() {
  // A builder dropped before finish still has its archive open. Discarding it frees it without
  // writing anything.
  if (impl_->archive) zip_discard(impl_->archive);
  // Gives back the extra reference taken by zip_source_keep in the constructor.
  if (impl_->source) zip_source_free(impl_->source);
  delete impl_;
}

void ZipBuilder::add(std::string_view name, std::string data, bool stored) {
  // A null archive is the mark of a spent builder, set by finish.
  if (!impl_->archive) throw CommandError("Failed to build archive: already finished");
  impl_->buffers.push_back(std::move(data));
  const std::string& kept = impl_->buffers.back();
  zip_source_t* source = zip_source_buffer(impl_->archive, kept.data(), kept.size(), 0);
  if (!source) throw CommandError(std::string("Failed to build archive: ") + zip_strerror(impl_->archive));
  zip_int64_t index = zip_file_add(impl_->archive, std::string(name).c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // The archive takes over the source only when the add succeeds, so after a failure it is still
    // ours to free.
    zip_source_free(source);
    throw CommandError(std::string("Failed to build archive: ") + zip_strerror(impl_->archive));
  }
  // The level goes with the method: 9 asks deflate for its smallest output, while stored data has
  // no level and gets 0.
  zip_set_file_compression(impl_->archive, static_cast<zip_uint64_t>(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                           stored ? 0 : 9);
  // A fixed time keeps the same document's package byte-for-byte the same.
  zip_file_set_mtime(impl_->archive, static_cast<zip_uint64_t>(index), 315532800, 0);
}

std::string ZipBuilder::finish() {
  if (!impl_->archive) throw CommandError("Failed to build archive: already finished");
  if (zip_close(impl_->archive) < 0) {
    // The message is copied first because it belongs to the archive, which the discard frees. A
    // failed zip_close leaves the archive open, so the discard is needed.
    std::string message = zip_strerror(impl_->archive);
    zip_discard(impl_->archive);
    impl_->archive = nullptr;
    throw CommandError("Failed to build archive: " + message);
  }
  // A successful close has already freed the archive. Clearing the pointer keeps the destructor
  // from discarding it again and makes a later add or finish throw.
  impl_->archive = nullptr;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(impl_->source, &st) < 0 || zip_source_open(impl_->source) < 0)
    throw CommandError("Failed to build archive: cannot read it back");
  std::string out(static_cast<std::size_t>(st.size), '\0');
  zip_int64_t got = zip_source_read(impl_->source, out.data(), out.size());
  zip_source_close(impl_->source);
  if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) throw CommandError("Failed to build archive: short read");
  return out;
}

bool safe_entry_name(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  std::size_t start = 0;
  // The "<=" lets a trailing slash show up as an empty last part: for "a/" the second round starts
  // at 2, the name's length, finds nothing and refuses it.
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
  zip_error_init(&error);
  // The 0 tells libzip not to free the bytes. They are not copied, so the caller's buffer has to
  // stay in place until the archive is closed.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
  if (!archive) {
    std::string message = zip_message(&error);
    zip_error_fini(&error);
    // An archive that opened owns its source, so the source is freed here only when opening
    // failed.
    if (source) zip_source_free(source);
    throw CommandError("Not a readable package: " + message);
  }
  zip_error_fini(&error);
  struct Closer {
    zip_t* a;
    // Runs on return and on each throw below. Discard suits an archive opened for reading, as
    // there is nothing to write back.
    ~Closer() { zip_discard(a); }
  } closer{archive};

  zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0 || static_cast<std::uint64_t>(count) > limits.max_entries)
    throw CommandError("Package refused: too many entries");

  // Everything is checked before anything is read, so a bad entry late in the archive costs
  // no work and leaves nothing behind.
  std::vector<std::pair<zip_uint64_t, std::string>> wanted;
  std::set<std::string> names;
  std::uint64_t total = 0;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    zip_stat_t st;
    // The valid bits say which fields libzip filled in. Without a name and a size the checks below
    // would judge garbage.
    if (zip_stat_index(archive, i, 0, &st) < 0 || !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE))
      throw CommandError("Package refused: an entry cannot be read");
    std::string name = st.name;
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, i, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
      // Entries made on Unix keep their file mode in the upper 16 bits: 0xA1FF0000 shifts down to
      // 0xA1FF, octal 120777, a symbolic link. A mode of 0 means none was recorded and is let
      // through.
      mode_t mode = static_cast<mode_t>(attributes >> 16);
      if (S_ISLNK(mode)) throw CommandError("Package refused: \"" + name + "\" is a symbolic link");
      if (mode != 0 && !S_ISREG(mode) && !S_ISDIR(mode))
        throw CommandError("Package refused: \"" + name + "\" is not a plain file");
    }
    bool folder = !name.empty() && name.back() == '/';
    std::string_view bare(name);
    // safe_entry_name refuses a trailing slash, so a folder's is taken off first. An entry named
    // just "/" becomes empty and is refused.
    if (folder) bare.remove_suffix(1);
    if (!safe_entry_name(bare)) throw CommandError("Package refused: \"" + name + "\" would land outside the folder");
    if (folder) continue;
    if (!names.insert(name).second) throw CommandError("Package refused: \"" + name + "\" appears twice");
    if (st.size > limits.max_entry_bytes) throw CommandError("Package refused: \"" + name + "\" is too large");
    std::uint64_t packed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    // Entries up to 1 MiB are exempt, as small repetitive files can compress very well. Above
    // that, 10 MiB packed into 40 KiB gives 256 and fails the default limit of 200. An unknown or
    // zero packed size counts as 1, which avoids dividing by zero and gives the harshest ratio.
    if (st.size > std::uint64_t{1024} * 1024 && st.size / std::max<std::uint64_t>(packed, 1) > limits.max_ratio)
      throw CommandError("Package refused: \"" + name + "\" expands too far");
    total += st.size;
    if (total > limits.max_total_bytes) throw CommandError("Package refused: its contents are too large");
    wanted.emplace_back(i, std::move(name));
  }

  std::vector<ZipEntry> out;
  for (auto& [index, name] : wanted) {
    zip_stat_t st;
    zip_stat_index(archive, index, 0, &st);
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file) throw CommandError("Package refused: \"" + name + "\": " + zip_strerror(archive));
    // One byte more than declared, so data longer than its header says is caught.
    std::string data(static_cast<std::size_t>(st.size) + 1, '\0');
    std::size_t got = 0;
    bool failed = false;
    while (got < data.size()) {
      // A read may return less than was asked for, so the loop goes on until the buffer is full,
      // the data ends or an error comes.
      zip_int64_t n = zip_fread(file, data.data() + got, data.size() - got);
      if (n < 0) {
        failed = true;
        break;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    // Taken before zip_fclose, which frees the handle that owns the message.
    std::string why = failed ? zip_file_strerror(file) : "";
    zip_fclose(file);
    if (failed) {
      std::string message = "Package refused: \"";
      message.append(name).append("\": ").append(why);
      throw CommandError(message);
    }
    // Catches both directions: data that ends early leaves got below the size, and data that runs
    // on fills the spare byte and makes it size + 1.
    if (got != st.size) throw CommandError("Package refused: \"" + name + "\" is not the size it says");
    data.resize(got);
    out.push_back({std::move(name), std::move(data)});
  }
  return out;
}

}  // namespace quiren
