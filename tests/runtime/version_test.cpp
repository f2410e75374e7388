// The version of the headers and of the loaded library.
#include "qvdynamic/version.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Compares what the library returns at run time with the macros compiled into the test, so a
// loaded library of another version fails. The string and the combined number are also rebuilt
// from the three fields, which holds all the forms to one version.
TEST(VersionTest, TheLoadedLibraryIsTheVersionOfTheHeaders) {
  EXPECT_EQ(QvdVersion(), static_cast<uint32_t>(QVDYNAMIC_VERSION));
  EXPECT_STREQ(QvdVersionString(), QVDYNAMIC_VERSION_STRING);
  const std::string expected = std::to_string(QVDYNAMIC_VERSION_MAJOR) + "." +
                               std::to_string(QVDYNAMIC_VERSION_MINOR) + "." +
                               std::to_string(QVDYNAMIC_VERSION_PATCH);
  EXPECT_EQ(QvdVersionString(), expected);
  EXPECT_EQ(QVDYNAMIC_VERSION, QVDYNAMIC_VERSION_MAJOR * 1000000 +
                                   QVDYNAMIC_VERSION_MINOR * 1000 + QVDYNAMIC_VERSION_PATCH);
  // Version 1.2.3 combines to 1002003; a minor of 1000 would make 1.1000.0 equal to 2.0.0.
  static_assert(QVDYNAMIC_VERSION_MINOR < 1000 && QVDYNAMIC_VERSION_PATCH < 1000,
                "the combined number keeps the fields apart");
}

// The build tells the test which reference-count mode it configured.
TEST(VersionTest, TheLibrarySaysHowItCountsReferences) {
#if !defined(QVD_EXPECT_ATOMIC_COUNTS)
#error "the test target defines QVD_EXPECT_ATOMIC_COUNTS"
#endif
  EXPECT_EQ(QvdAtomicCounts(), QVD_EXPECT_ATOMIC_COUNTS);
}

}  // namespace
