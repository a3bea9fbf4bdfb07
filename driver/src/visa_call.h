// How the driver calls VISA and how a failure travels to the entry point that returns it.
#pragma once

#include <new>

#include "mtq2718.h"
#include "visa.h"
#include "visa_loader.h"

namespace mtq2718 {

/// @brief A failed step inside the driver: thrown inside, caught at every entry point.
struct DriverFailure {
    ViStatus status;
};

[[noreturn]] inline void Fail(ViStatus status) { throw DriverFailure{status}; }

/// The process's VISA library, found by the installation's rule when first needed and then
/// kept until the driver is unloaded: the sessions the driver opened live inside it. Fails
/// with MTQ2718_ERROR_VISA_NOT_FOUND or MTQ2718_ERROR_VISA_ENTRY_POINT.
const CVisaFunctions& LoadVisa();
/// The loaded library's entry points, or null while none is loaded (nothing is loaded here).
const CVisaFunctions* LoadedVisa();

/// The one place where a VISA status becomes the driver's result. Negative: the call
/// failed, and the status goes to the caller as it is (VI_ERROR_TMO stays VI_ERROR_TMO).
/// Zero or positive: success; the status is returned so that a reader can see a completion
/// code such as VI_SUCCESS_TERM_CHAR. Nothing else decides.
template <typename Fn, typename... Args> ViStatus CallVisa(Fn fn, Args... args)
{
    const ViStatus status = fn(args...);
    if (status < VI_SUCCESS) Fail(status);
    return status;
}

/// The same judgement for a call whose failure is no failure of the operation (a probe of
/// an attribute, a clean-up): true on success.
template <typename Fn, typename... Args> bool TryVisa(Fn fn, Args... args)
{
    return fn(args...) >= VI_SUCCESS;
}

/// Runs an entry point's body: whatever it throws becomes a status, nothing crosses the
/// C boundary.
template <typename Body> ViStatus Guarded(Body&& body) noexcept
{
    try {
        return body();
    } catch (const DriverFailure& failure) {
        return failure.status;
    } catch (const std::bad_alloc&) {
        return VI_ERROR_ALLOC;
    } catch (...) {
        return MTQ2718_ERROR_INTERNAL;
    }
}

} // namespace mtq2718
