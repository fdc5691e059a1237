#pragma once

namespace quiren::platform {

// Call first thing in main(). Parsing a large document allocates hundreds of megabytes in
// small pieces on a worker thread. glibc gives such threads heaps of their own that grow a
// page at a time, one system call each: opening a 10 MB Markdown file took about a second of
// system time beside two of parsing. With every thread on the main heap, which grows in large
// steps, the same open takes about 40 % less system time and 15 % less memory at peak.
void share_one_heap();

}  // namespace quiren::platform
