// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Emptying the temporary places (/tmp, /var/tmp, /dev/shm) for one process, as
// the tests of "no private folder can be made" need, without losing the tests'
// own trees: a build or checkout that lives under such a place stays where it
// is, so the program, its tools, the scratch files and the sanitizer's reports
// are all still found.

#include <string>

namespace kxtest {

/// Gives this process a mount namespace of its own whose changes reach no one
/// else (for anyone but root, inside a user namespace of its own, keeping its
/// ids; only the overflow user, nobody, is one id lower there, so that others'
/// files are not shown as its own). For a child (after fork), never the test
/// program itself. False where the kernel or the container refuses it.
bool enterPrivateMounts();

/// Mounts an empty tmpfs (mode 1777) over `place`, then mounts back at their
/// own paths the trees of this test run that lie under it: KX_SOURCE_DIR, the
/// build (KX_APP_DIR's folder), KX_TEST_TMP, the folder of KX_SKIP_RECORDS and
/// KX_SANITIZER_REPORTS. With `readOnly`, `place` itself can then take no new
/// file or folder; the trees mounted back stay as they were.
bool mountEmpty(const std::string& place, bool readOnly);

/// Makes `place`, a tmpfs that mountEmpty put there, read-only from now on.
bool makeReadOnly(const std::string& place);

/// Makes `path` (a new folder) one that another user owns, as the cases of
/// "someone else's folder" need: root hands it over; anyone else, who may
/// not, binds over it a folder root owns (seen from a user namespace as the
/// overflow user's), after enterPrivateMounts.
bool makeSomeoneElsesFolder(const std::string& path);

}  // namespace kxtest
