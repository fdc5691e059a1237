#include "util/icu.h"

#include "util/shared_library.h"

namespace quiren {

// A function's name as the library exports it: the argument is expanded first, so ICU's renaming
// macros turn ucnv_open into ucnv_open_72.
#define QUIREN_ICU_EXPORTED2(name) #name
#define QUIREN_ICU_EXPORTED(name) QUIREN_ICU_EXPORTED2(name)

const IcuFunctions& icu() {
  static const IcuFunctions functions = [] {
    // The common library first: the internationalisation one needs it, and it holds most of
    // these functions.
    static const SharedLibrary common(QUIREN_ICU_UC_SONAME);
    static const SharedLibrary i18n(QUIREN_ICU_I18N_SONAME);
    IcuFunctions f{};
    // Each function is looked up in the library that defines it; the loader searches a
    // library's own dependencies too, so the i18n handle finds both.
#define QUIREN_ICU_LOAD(name) f.name = i18n.function<decltype(&::name)>(QUIREN_ICU_EXPORTED(name));
    QUIREN_ICU_FUNCTIONS(QUIREN_ICU_LOAD)
#undef QUIREN_ICU_LOAD
    return f;
  }();
  return functions;
}

}  // namespace quiren
