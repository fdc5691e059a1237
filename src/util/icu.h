#pragma once
// ICU's C functions this program uses, taken from the libraries when first needed instead of
// linked (see util/shared_library.h): loading ICU and binding its symbols was the largest part
// of a short command's start. Call them as `icu().ucnv_open(...)`; ICU's headers
// rename every function to carry its version (ucnv_open_72), and so do these members.
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/ucsdet.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

namespace quiren {

#define QUIREN_ICU_FUNCTIONS(X) \
  X(u_charType)                 \
  X(u_errorName)                \
  X(u_hasBinaryProperty)        \
  X(u_strFromUTF8WithSub)       \
  X(ucasemap_close)             \
  X(ucasemap_open)              \
  X(ucasemap_utf8ToLower)       \
  X(ucasemap_utf8ToUpper)       \
  X(ucnv_close)                 \
  X(ucnv_convertEx)             \
  X(ucnv_open)                  \
  X(ucnv_resetFromUnicode)      \
  X(ucnv_resetToUnicode)        \
  X(ucol_close)                 \
  X(ucol_getSortKey)            \
  X(ucol_open)                  \
  X(ucsdet_close)               \
  X(ucsdet_detectAll)           \
  X(ucsdet_getConfidence)       \
  X(ucsdet_getName)             \
  X(ucsdet_open)                \
  X(ucsdet_setText)             \
  X(uloc_getDefault)            \
  X(uloc_getVariant)

struct IcuFunctions {
  // NOLINTNEXTLINE(bugprone-macro-parentheses): the argument is a member's name and type
#define QUIREN_ICU_MEMBER(name) decltype(&::name) name;
  QUIREN_ICU_FUNCTIONS(QUIREN_ICU_MEMBER)
#undef QUIREN_ICU_MEMBER
};

// Loads ICU on the first call (thread-safe). Throws std::runtime_error, with the loader's reason,
// when ICU cannot be loaded; ICU is one of the program's dependencies, so that means a broken
// installation.
const IcuFunctions& icu();

}  // namespace quiren
