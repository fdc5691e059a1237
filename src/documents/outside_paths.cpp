#include "documents/outside_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "formats/format_error.h"
#include "util/fs.h"
#include "util/utf8.h"

namespace quiren {

namespace {

namespace stdfs = std::filesystem;

OutsidePath refuse(std::string problem) {
  return OutsidePath{"", std::move(problem)};
}

// The folder resolved, the name kept; a path that ends in "." or ".." (or a separator) has no
// name of its own and is resolved whole, which then shows it as the folder it is.
std::optional<stdfs::path> resolve(const stdfs::path& absolute, std::string& problem) {
  std::error_code ec;
  stdfs::path name = absolute.filename();
  if (name.empty() || name == "." || name == "..") {
    stdfs::path whole = stdfs::canonical(absolute, ec);
    if (ec) {
      problem = fs::os_error_message(ec.value());
      return std::nullopt;
    }
    return whole;
  }
  stdfs::path folder = stdfs::canonical(absolute.parent_path(), ec);
  if (ec) {
    problem = fs::os_error_message(ec.value());
    return std::nullopt;
  }
  return folder / name;
}

}  // namespace

OutsidePath check_outside_path(const FormatRegistry& registry, std::string_view given, const stdfs::path& base) {
  if (given.empty()) return refuse("the path is empty");
  stdfs::path raw{std::string(given)};
  stdfs::path absolute = raw.is_absolute() ? raw : base / raw;

  std::string problem;
  auto resolved = resolve(absolute, problem);
  if (!resolved) return refuse(problem);
  std::string path = resolved->string();

  // stat follows a symbolic link to what it names: a link to a document is that document.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return refuse(fs::os_error_message(errno));
  if (S_ISDIR(st.st_mode)) return refuse("it is a folder");
  if (!S_ISREG(st.st_mode)) return refuse("it is not a regular file");
  // The page holds paths as text; a name that is not UTF-8 could not reach it unchanged.
  if (!utf8::is_valid(path)) return refuse("the path is not valid UTF-8");
  if (!registry.detect(path)) return refuse(FormatError::unsupported().what());
  // Opening (not access()) asks the question the reader will ask, with the same identity.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return refuse(fs::os_error_message(errno));
  ::close(fd);
  return OutsidePath{std::move(path), ""};
}

std::string open_failure_line(std::string_view given, std::string_view problem) {
  std::string shown;
  for (unsigned char c : given) {
    if (c == '\\') {
      shown += "\\\\";
    } else if (c < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      shown += escaped;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return "Failed to open " + shown + ": " + std::string(problem);
}

LaunchChoice choose_launch_document(const FormatRegistry& registry, const std::vector<std::string>& arguments,
                                    const stdfs::path& base) {
  LaunchChoice choice;
  std::size_t first = !arguments.empty() && arguments.front() == "--" ? 1 : 0;
  for (std::size_t i = first; i < arguments.size(); ++i) {
    OutsidePath checked = check_outside_path(registry, arguments[i], base);
    if (checked.accepted()) {
      choice.document = std::move(checked.path);
      break;
    }
    choice.problems.push_back(open_failure_line(arguments[i], checked.problem));
  }
  return choice;
}

LaunchDocuments choose_launch_documents(const FormatRegistry& registry, const std::vector<std::string>& arguments,
                                        const stdfs::path& base) {
  LaunchDocuments out;
  std::size_t first = !arguments.empty() && arguments.front() == "--" ? 1 : 0;
  for (std::size_t i = first; i < arguments.size(); ++i) {
    OutsidePath checked = check_outside_path(registry, arguments[i], base);
    if (checked.accepted()) {
      // The same document named twice is opened once.
      if (std::find(out.documents.begin(), out.documents.end(), checked.path) == out.documents.end())
        out.documents.push_back(std::move(checked.path));
    } else
      out.problems.push_back(open_failure_line(arguments[i], checked.problem));
  }
  return out;
}

}  // namespace quiren
