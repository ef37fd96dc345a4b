// SPDX-License-Identifier: MIT
// The programs the cases run and the locales they run in, as this build
// made them, for a run of
// e2e_tests that names none in its environment (each case is a ctest test
// of its own, and a case can be run by hand). What the environment names
// wins: wine.sh points the cases at the Windows build, and there the POSIX
// builds must not stand in for it.
#include <cstdlib>

namespace
{
struct BuiltPaths {
    BuiltPaths()
    {
        if (getenv("SFXTAIL_WINE") == nullptr) {
            setenv("SFXTAIL_EXE", SFXTAIL_BUILT_EXE, 0);
            setenv("SFXTAIL_FAULTY_EXE", SFXTAIL_BUILT_FAULTY_EXE, 0);
        }
        setenv("SFXTAIL_FAKE_CLOCK", SFXTAIL_BUILT_FAKE_CLOCK, 0);
        setenv("SFXTAIL_NO_CONVERTER", SFXTAIL_BUILT_NO_CONVERTER, 0);
        setenv("SFXTAIL_LOCALES", SFXTAIL_BUILT_LOCALES, 0);
    }
};
const BuiltPaths built_paths;
} // namespace
