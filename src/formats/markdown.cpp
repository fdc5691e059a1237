#include <pthread.h>

#include <chrono>
#include <ctime>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "formats/format.h"
#include "formats/markdown_cmark.h"
#include "formats/markdown_frontmatter.h"
#include "formats/markdown_render.h"
#include "formats/parsers.h"

namespace quiren {

namespace markdown {

std::chrono::milliseconds render_budget(std::size_t bytes) {
  // Two seconds of processor time, and one more per megabyte: a well-formed 10 MB document
  // renders in about a third of a second here, while the library goes super-linear on one long
  // paragraph that mixes links with emphasis (a quarter megabyte of it takes several seconds, a
  // megabyte minutes).
  return std::chrono::milliseconds(2000 + bytes / 1000);
}

}  // namespace markdown

ParsedContent parse_markdown_within(std::string_view bytes, std::chrono::milliseconds budget) {
  require_utf8(bytes);
  auto split = markdown::split_frontmatter(bytes);
  // The rendering runs on a thread of its own, so that a document the library cannot finish in
  // reasonable time is given up on instead of holding the command (and the reader) for minutes.
  // cmark-gfm cannot be interrupted: a given-up render runs on to its end in the background,
  // owning its copy of the text, and its result is dropped.
  auto body = std::make_shared<const std::string>(split.body);
  auto task = std::make_shared<std::packaged_task<markdown::Rendered()>>([body] { return markdown::render(*body); });
  std::future<markdown::Rendered> pending = task->get_future();
  bool on_thread = true;
  clockid_t cpu_clock{};
  bool have_clock = false;
  try {
    std::thread worker([task] { (*task)(); });
    have_clock = pthread_getcpuclockid(worker.native_handle(), &cpu_clock) == 0;
    worker.detach();
  } catch (const std::system_error&) {
    on_thread = false;
    (*task)();  // no thread to spare: render here, without a budget
  }
  // The budget is the render's own processor time, not the wall clock: on a busy machine (or
  // under a sanitizer) a well-formed document takes longer to arrive but is never given up on.
  auto render_cpu = [&] {
    timespec ts{};
    if (!have_clock || clock_gettime(cpu_clock, &ts) != 0) return std::chrono::milliseconds(0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::seconds(ts.tv_sec) +
                                                                 std::chrono::nanoseconds(ts.tv_nsec));
  };
  while (on_thread && pending.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    if (render_cpu() > budget) {
      ParsedContent plain = parse_plaintext(bytes, "");
      plain.data["note"] = markdown::kTooSlowNote;
      return plain;
    }
  }
  markdown::Rendered rendered = pending.get();
  Json data = Json::object();
  data["html"] = std::move(rendered.html);
  data["toc"] = std::move(rendered.toc);
  if (split.block) {
    data["frontmatter"] = markdown::read_frontmatter(*split.block);
  } else {
    data["frontmatter"] = nullptr;
  }
  return {"Markdown", std::move(data)};
}

ParsedContent parse_markdown(std::string_view bytes, std::string_view /*path*/) {
  return parse_markdown_within(bytes, markdown::render_budget(bytes.size()));
}

}  // namespace quiren
