// The driver loaded by file name and its entry points bound by name, as the program does;
// helpers for sessions on the resources of driver_sessions.yaml.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "mtq2718.h"
#include "visa_loader.h"

namespace drv_test {

/// @brief The fifteen entry points of libmtq2718_32.so, looked up by name.
struct DriverLibrary {
    explicit DriverLibrary(const char* path)
    {
        std::string error;
        m_handle = visa_loader_os::Open(path, error);
        if (m_handle == nullptr) throw std::runtime_error(std::string(path) + ": " + error);
        Bind(init, "mtq2718_init");
        Bind(timeOut, "mtq2718_timeOut");
        Bind(timeOut_Q, "mtq2718_timeOut_Q");
        Bind(self_test, "mtq2718_self_test");
        Bind(reset, "mtq2718_reset");
        Bind(error_query, "mtq2718_error_query");
        Bind(error_message, "mtq2718_error_message");
        Bind(sampCount, "mtq2718_sampCount");
        Bind(sampCount_Q, "mtq2718_sampCount_Q");
        Bind(sampTim, "mtq2718_sampTim");
        Bind(sampTim_Q, "mtq2718_sampTim_Q");
        Bind(range, "mtq2718_range");
        Bind(range_Q, "mtq2718_range_Q");
        Bind(initImm, "mtq2718_initImm");
        Bind(fetch_Q, "mtq2718_fetch_Q");
    }
    // Kept loaded for the life of the test process, as the program keeps it for its run.
    DriverLibrary(const DriverLibrary&) = delete;
    DriverLibrary& operator=(const DriverLibrary&) = delete;

    mtq2718_init_fn init = nullptr;
    mtq2718_timeOut_fn timeOut = nullptr;
    mtq2718_timeOut_Q_fn timeOut_Q = nullptr;
    mtq2718_self_test_fn self_test = nullptr;
    mtq2718_reset_fn reset = nullptr;
    mtq2718_error_query_fn error_query = nullptr;
    mtq2718_error_message_fn error_message = nullptr;
    mtq2718_sampCount_fn sampCount = nullptr;
    mtq2718_sampCount_Q_fn sampCount_Q = nullptr;
    mtq2718_sampTim_fn sampTim = nullptr;
    mtq2718_sampTim_Q_fn sampTim_Q = nullptr;
    mtq2718_range_fn range = nullptr;
    mtq2718_range_Q_fn range_Q = nullptr;
    mtq2718_initImm_fn initImm = nullptr;
    mtq2718_fetch_Q_fn fetch_Q = nullptr;

private:
    template <typename F> void Bind(F& fn, const char* name)
    {
        fn = reinterpret_cast<F>(visa_loader_os::Symbol(m_handle, name));
        if (fn == nullptr) throw std::runtime_error(std::string("missing entry point ") + name);
    }
    void* m_handle = nullptr;
};

inline DriverLibrary& Drv()
{
    static DriverLibrary* library = new DriverLibrary(DRIVER_LIBRARY_PATH);
    return *library;
}

/// Opens a session; the test fails (not crashes) if it cannot.
inline ViSession OpenSession(const char* name, ViBoolean idQuery = VI_FALSE,
                             ViBoolean reset = VI_TRUE)
{
    ViSession vi = VI_NULL;
    std::string rsrc(name);
    const ViStatus status = Drv().init(rsrc.data(), idQuery, reset, &vi);
    EXPECT_GE(status, VI_SUCCESS) << name;
    return vi;
}

/// Reads the error queue empty (other tests in the same process share the instrument);
/// returns how many entries it held.
inline int DrainErrors(ViSession vi)
{
    for (int n = 0; n < 32; ++n) {
        ViInt32 number = 0;
        ViChar text[256];
        if (Drv().error_query(vi, &number, text) < VI_SUCCESS || number == 0) return n;
    }
    ADD_FAILURE() << "the error queue does not empty";
    return -1;
}

/// @brief A fresh session on the healthy Q2718 (VXI0::24::INSTR), reset, queue empty.
class Q2718Session : public testing::Test {
protected:
    void SetUp() override
    {
        vi = OpenSession("VXI0::24::INSTR");
        ASSERT_NE(vi, static_cast<ViSession>(VI_NULL));
        DrainErrors(vi);
    }
    // The next error-queue entry, as number and text.
    std::pair<ViInt32, std::string> NextError()
    {
        ViInt32 number = 12345;
        ViChar text[256] = "untouched";
        EXPECT_EQ(Drv().error_query(vi, &number, text), VI_SUCCESS);
        return {number, text};
    }
    ViSession vi = VI_NULL;
};

} // namespace drv_test
