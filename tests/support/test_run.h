// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The end of a test program's run, shared by every main() of the tests.

namespace kxtest {

/// Exit code of a program whose tests all passed but some skipped (ctest's
/// SKIP_RETURN_CODE), so that a skip never shows as a pass.
inline constexpr int kSkippedExitCode = 77;

/// Turns RUN_ALL_TESTS()'s result into the program's exit code: a failure
/// stays a failure; when nothing failed but tests skipped, each skip is
/// printed with its reason, written to the file KX_SKIP_RECORDS names (one
/// line "Suite.Test<TAB>reason" per skip), and kSkippedExitCode comes back.
int finishRun(int result);

}  // namespace kxtest
