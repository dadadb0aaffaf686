// Runs the end-to-end cases against the program named on the command line:
//   e2e_tests --program PATH [--packer PATH] [--runner COMMAND] [--windows] [--instrumented]
//             [--named-temporaries] [--code-page N] [gtest flags]
#include <cstring>
#include <string>
#include <gtest/gtest.h>

#include "program_runner.h"

// InitGoogleTest takes its own flags out of the array and lowers the count, so the loop meets only
// what is left. RUN_ALL_TESTS returns 0 or 1, so status 2 tells a bad command line from a failed
// case.
int main(int argumentCount, char** arguments) {
  ::testing::InitGoogleTest(&argumentCount, arguments);
  for (int argumentIndex = 1; argumentIndex < argumentCount; ++argumentIndex) {
    std::string argument = arguments[argumentIndex];
    // An option that needs a value but stands last matches no branch, so a closing `--program` is
    // reported as an unknown argument.
    bool hasValue = argumentIndex + 1 < argumentCount;
    if (argument == "--program" && hasValue) {
      // The increment steps over the value, which the loop would otherwise read as an option of
      // its own.
      gProgramUnderTest.extractor = arguments[++argumentIndex];
    } else if (argument == "--packer" && hasValue) {
      gProgramUnderTest.packer = arguments[++argumentIndex];
    } else if (argument == "--runner" && hasValue) {
      gProgramUnderTest.runner = arguments[++argumentIndex];
    } else if (argument == "--windows") {
      gProgramUnderTest.windows = true;
    } else if (argument == "--code-page" && hasValue) {
      gProgramUnderTest.codePage = static_cast<unsigned>(std::stoul(arguments[++argumentIndex]));
    } else if (argument == "--instrumented") {
      gProgramUnderTest.instrumented = true;
    } else if (argument == "--named-temporaries") {
      gProgramUnderTest.namedTemporaries = true;
    } else if (argument == "--without-access-lists") {
      gProgramUnderTest.withoutAccessLists = true;
    } else {
      fprintf(stderr, "e2e_tests: unknown argument %s\n", argument.c_str());
      return 2;
    }
  }
  // Listing the cases starts no program, so --gtest_list_tests works without a path.
  if (gProgramUnderTest.extractor.empty() && !::testing::GTEST_FLAG(list_tests)) {
    fprintf(stderr, "e2e_tests: --program is needed\n");
    return 2;
  }
  return RUN_ALL_TESTS();
}
