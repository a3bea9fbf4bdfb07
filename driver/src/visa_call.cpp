// The process's VISA library: found by the installation's rule at the first opening and
// kept until the driver itself is unloaded (the sessions the driver opened live inside it).
#include "visa_call.h"

#include <mutex>

namespace mtq2718 {
namespace {

std::mutex g_visaMutex;
CVisaLibrary g_visa;

} // namespace

const CVisaFunctions& LoadVisa()
{
    std::lock_guard lock(g_visaMutex);
    if (!g_visa.IsLoaded()) {
        // A failed load is not remembered: the next opening looks again.
        const VisaLoadOutcome outcome = g_visa.Load();
        if (outcome == VisaLoadOutcome::MissingEntryPoint) Fail(MTQ2718_ERROR_VISA_ENTRY_POINT);
        if (outcome != VisaLoadOutcome::Loaded) Fail(MTQ2718_ERROR_VISA_NOT_FOUND);
    }
    return g_visa.Fn();
}

const CVisaFunctions* LoadedVisa()
{
    std::lock_guard lock(g_visaMutex);
    return g_visa.IsLoaded() ? &g_visa.Fn() : nullptr;
}

} // namespace mtq2718
