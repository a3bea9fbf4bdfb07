// Status texts as tables: the driver's own, then a fallback for the usual VISA statuses.
#include "status_text.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "mtq2718.h"

namespace mtq2718 {
namespace {

struct StatusText {
    ViStatus status;
    std::string_view text;
};

constexpr StatusText kDriverTexts[] = {
    {VI_ERROR_PARAMETER1, "Parameter 1 out of range or not valid"},
    {VI_ERROR_PARAMETER2, "Parameter 2 out of range or not valid"},
    {VI_ERROR_PARAMETER3, "Parameter 3 out of range or not valid"},
    {VI_ERROR_PARAMETER4, "Parameter 4 out of range or not valid"},
    {VI_ERROR_PARAMETER5, "Parameter 5 out of range or not valid"},
    {VI_ERROR_PARAMETER6, "Parameter 6 out of range or not valid"},
    {VI_ERROR_PARAMETER7, "Parameter 7 out of range or not valid"},
    {VI_ERROR_PARAMETER8, "Parameter 8 out of range or not valid"},
    {VI_ERROR_FAIL_ID_QUERY, "Identification query failed: the instrument is not an MT Q2718"},
    {VI_ERROR_INV_RESPONSE, "The instrument's answer is not valid (short, malformed or too long)"},
    {MTQ2718_ERROR_VISA_NOT_FOUND, "The VISA library could not be loaded"},
    {MTQ2718_ERROR_VISA_ENTRY_POINT, "The VISA library lacks an entry point the driver needs"},
    {MTQ2718_ERROR_NOT_SESSION, "Not a session opened by this driver"},
    {MTQ2718_ERROR_INTERNAL, "Unexpected failure inside the instrument driver"},
};

constexpr StatusText kVisaTexts[] = {
    {VI_SUCCESS, "Operation completed successfully"},
    {VI_SUCCESS_TERM_CHAR, "The termination character was read"},
    {VI_SUCCESS_MAX_CNT, "The number of bytes asked for was read"},
    {VI_SUCCESS_DEV_NPRESENT, "Session opened, but the device is not responding"},
    {VI_WARN_UNKNOWN_STATUS, "The status code is not known"},
    {VI_ERROR_SYSTEM_ERROR, "Unknown system error"},
    {VI_ERROR_INV_OBJECT, "The session or object reference is not valid"},
    {VI_ERROR_RSRC_NFOUND, "The resource is not present in the system"},
    {VI_ERROR_INV_RSRC_NAME, "The resource name is not valid"},
    {VI_ERROR_INV_ACC_MODE, "The access mode is not valid"},
    {VI_ERROR_TMO, "Timeout expired before the operation completed"},
    {VI_ERROR_NSUP_ATTR, "The attribute is not supported by this resource"},
    {VI_ERROR_NSUP_ATTR_STATE, "The attribute state is not supported by this resource"},
    {VI_ERROR_ATTR_READONLY, "The attribute is read-only"},
    {VI_ERROR_RSRC_BUSY, "The resource is busy"},
    {VI_ERROR_ALLOC, "Not enough memory for the operation"},
    {VI_ERROR_IO, "An unknown I/O error occurred"},
    {VI_ERROR_USER_BUF, "A buffer given is not valid"},
    {VI_ERROR_CONN_LOST, "The connection was lost"},
    {VI_ERROR_LIBRARY_NFOUND, "A code library needed by VISA could not be found"},
};

template <std::size_t N> std::string_view Look(const StatusText (&table)[N], ViStatus status)
{
    const auto it = std::find_if(std::begin(table), std::end(table),
                                 [status](const StatusText& e) { return e.status == status; });
    return it != std::end(table) ? it->text : std::string_view();
}

} // namespace

std::string_view DriverStatusText(ViStatus status) { return Look(kDriverTexts, status); }

std::string_view FallbackVisaStatusText(ViStatus status) { return Look(kVisaTexts, status); }

void CopyText(std::string_view text, ViChar out[256])
{
    const std::size_t n = std::min<std::size_t>(text.size(), 255);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

} // namespace mtq2718
