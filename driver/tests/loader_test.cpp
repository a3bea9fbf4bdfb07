// Finding VISA by the installation's rule (visa_loader.h), and what the driver says when
// VISA cannot be loaded.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver_library.h"
#include "platform/child_process.h"
#include "visa_loader.h"

namespace drv_test {
namespace {

/// @brief Sets SFP_VISA_LIBRARY (or clears it) for the life of the object, then puts back
/// what was there.
class VisaVariable {
public:
    explicit VisaVariable(const char* value)
    {
        if (const char* old = std::getenv(kVisaLibraryEnvironment)) m_strOld = old, m_bHad = true;
        if (value != nullptr)
            platform::SetEnvironment(kVisaLibraryEnvironment, value);
        else
            platform::RemoveEnvironment(kVisaLibraryEnvironment);
    }
    ~VisaVariable()
    {
        if (m_bHad)
            platform::SetEnvironment(kVisaLibraryEnvironment, m_strOld);
        else
            platform::RemoveEnvironment(kVisaLibraryEnvironment);
    }
    VisaVariable(const VisaVariable&) = delete;
    VisaVariable& operator=(const VisaVariable&) = delete;

private:
    std::string m_strOld;
    bool m_bHad = false;
};

const char* const kMissingFile = "/nonexistent/folder/libvisa.so";

TEST(VisaLoader, TheVariableNamesTheOnlyCandidate)
{
    VisaVariable v(VISA_LIBRARY_PATH);
    EXPECT_EQ(CVisaLibrary::Candidates(), std::vector<std::string>{VISA_LIBRARY_PATH});
    CVisaLibrary visa;
    ASSERT_EQ(visa.Load(), VisaLoadOutcome::Loaded) << visa.Problem();
    EXPECT_EQ(visa.FoundBy(), std::string("SFP_VISA_LIBRARY=") + VISA_LIBRARY_PATH);
    EXPECT_EQ(visa.Problem(), "");
    EXPECT_NE(visa.Fn().StatusDesc, nullptr);
    EXPECT_NE(visa.Symbol("viFlush"), nullptr);
    EXPECT_EQ(visa.Symbol("mtq2718_init"), nullptr);
}

// The first name the system search tries.
#if defined(_WIN32)
constexpr const char* kSearchedFirst = "visa32.dll";
#else
constexpr const char* kSearchedFirst = "libvisa.so";
#endif

TEST(VisaLoader, WithoutTheVariableTheSystemSearchFindsLibvisa)
{
    // The test runs with our libvisa.so's folder on the library search path (on Windows,
    // visa32.dll lies beside the test program).
    VisaVariable v(nullptr);
    EXPECT_EQ(CVisaLibrary::Candidates().front(), kSearchedFirst);
    CVisaLibrary visa;
    ASSERT_EQ(visa.Load(), VisaLoadOutcome::Loaded) << visa.Problem();
    EXPECT_EQ(visa.FoundBy(), std::string("system search: ") + kSearchedFirst);
    ViSession rm = VI_NULL;
    EXPECT_EQ(visa.Fn().OpenDefaultRM(&rm), VI_SUCCESS);
    visa.Fn().Close(rm);
}

TEST(VisaLoader, TellsNotFoundFromMissingEntryPoint)
{
    {
        VisaVariable v(kMissingFile);
        CVisaLibrary visa;
        EXPECT_EQ(visa.Load(), VisaLoadOutcome::NotFound);
        EXPECT_FALSE(visa.IsLoaded());
        EXPECT_EQ(visa.FoundBy(), "");
        EXPECT_EQ(visa.Problem().rfind(std::string(kMissingFile) + ": not found (", 0), 0u)
            << visa.Problem();
    }
    {
        // A library that loads but is no VISA: the driver itself.
        VisaVariable v(DRIVER_LIBRARY_PATH);
        CVisaLibrary visa;
        EXPECT_EQ(visa.Load(), VisaLoadOutcome::MissingEntryPoint);
        EXPECT_FALSE(visa.IsLoaded());
        EXPECT_EQ(visa.Fn().Open, nullptr);
        EXPECT_EQ(visa.Problem(),
                  std::string(DRIVER_LIBRARY_PATH) + ": missing entry point viOpenDefaultRM");
    }
    {
        // A set but empty variable is no choice: the search runs.
        VisaVariable v("");
        EXPECT_EQ(CVisaLibrary::Candidates().front(), kSearchedFirst);
    }
}

TEST(VisaLoader, MovingHandsTheLibraryOnAndReleaseLetsGo)
{
    CVisaLibrary first;
    ASSERT_EQ(first.LoadFile(VISA_LIBRARY_PATH), VisaLoadOutcome::Loaded);
    EXPECT_EQ(first.FoundBy(), std::string("file: ") + VISA_LIBRARY_PATH);
    CVisaLibrary second(std::move(first));
    EXPECT_FALSE(first.IsLoaded());
    ASSERT_TRUE(second.IsLoaded());
    EXPECT_NE(second.Fn().Open, nullptr);
    second.Release();
    EXPECT_FALSE(second.IsLoaded());
    EXPECT_EQ(second.Fn().Open, nullptr);
    EXPECT_EQ(second.Symbol("viOpen"), nullptr);
}

// The driver in a process of its own (so that no earlier test has loaded VISA into it):
// a VISA that cannot be loaded fails the opening with the driver's own status, and a
// failed load is not remembered.
TEST(DriverWithoutVisa, InitSaysWhyAndTriesAgainNextTime)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            char name[] = "VXI0::24::INSTR";
            ViSession vi = 99;
            platform::SetEnvironment(kVisaLibraryEnvironment, kMissingFile);
            const ViStatus missing = Drv().init(name, VI_FALSE, VI_FALSE, &vi);
            platform::SetEnvironment(kVisaLibraryEnvironment, DRIVER_LIBRARY_PATH);
            const ViStatus noVisa = Drv().init(name, VI_FALSE, VI_FALSE, &vi);
            const ViSession afterFailures = vi;
            platform::SetEnvironment(kVisaLibraryEnvironment, VISA_LIBRARY_PATH);
            const ViStatus found = Drv().init(name, VI_FALSE, VI_FALSE, &vi);
            std::fprintf(stderr, "%08X %08X %u %08X\n", static_cast<unsigned>(missing),
                         static_cast<unsigned>(noVisa), static_cast<unsigned>(afterFailures),
                         static_cast<unsigned>(found));
            std::fflush(stderr);
            _exit(vi != VI_NULL ? 0 : 1);
        },
        testing::ExitedWithCode(0), "BFFC0801 BFFC0802 0 00000000");
}

} // namespace
} // namespace drv_test
