// ErrorQueue: the SCPI error/event queue and its overflow rule.
#include "error_queue.h"

#include <algorithm>
#include <iterator>

namespace simdig {
namespace {

struct ErrorInfo {
    int code;
    std::string_view text;
};

// Numbers and texts as SCPI-1999 Volume 2, chapter 21 gives them.
constexpr ErrorInfo kErrors[] = {
    {err::NoError, "No error"},
    {err::Command, "Command error"},
    {err::InvalidCharacter, "Invalid character"},
    {err::Syntax, "Syntax error"},
    {err::InvalidSeparator, "Invalid separator"},
    {err::DataType, "Data type error"},
    {err::ParameterNotAllowed, "Parameter not allowed"},
    {err::MissingParameter, "Missing parameter"},
    {err::MnemonicTooLong, "Program mnemonic too long"},
    {err::UndefinedHeader, "Undefined header"},
    {err::SuffixOutOfRange, "Header suffix out of range"},
    {err::InvalidCharInNumber, "Invalid character in number"},
    {err::InvalidSuffix, "Invalid suffix"},
    {err::SuffixNotAllowed, "Suffix not allowed"},
    {err::Execution, "Execution error"},
    {err::InitIgnored, "Init ignored"},
    {err::DataOutOfRange, "Data out of range"},
    {err::IllegalParameterValue, "Illegal parameter value"},
    {err::DataStale, "Data corrupt or stale"},
    {err::DeviceSpecific, "Device-specific error"},
    {err::SelfTestFailed, "Self-test failed"},
    {err::QueueOverflow, "Queue overflow"},
    {err::InputBufferOverrun, "Input buffer overrun"},
    {err::QueryInterrupted, "Query INTERRUPTED"},
    {err::QueryDeadlocked, "Query DEADLOCKED"},
};

unsigned EsrBitFor(int code)
{
    if (code <= -100 && code > -200) return ErrorQueue::kEsrCme;
    if (code <= -200 && code > -300) return ErrorQueue::kEsrExe;
    if (code <= -400 && code > -500) return ErrorQueue::kEsrQye;
    return ErrorQueue::kEsrDde; // -3xx and device-specific (positive) errors
}

} // namespace

std::string_view ErrorText(int code)
{
    auto it = std::find_if(std::begin(kErrors), std::end(kErrors),
                           [code](const ErrorInfo& e) { return e.code == code; });
    return it == std::end(kErrors) ? std::string_view{} : it->text;
}

void ErrorQueue::Push(int code) { Push(code, std::string(ErrorText(code))); }

void ErrorQueue::Push(int code, std::string text)
{
    if (code == err::NoError) return;
    m_nEsr |= EsrBitFor(code);
    if (m_entries.size() < kDepth) {
        m_entries.push_back({code, std::move(text)});
        return;
    }
    // Full: the last place tells the controller that errors were lost.
    Entry& last = m_entries.back();
    if (last.code != err::QueueOverflow) {
        last = {err::QueueOverflow, std::string(ErrorText(err::QueueOverflow))};
        m_nEsr |= EsrBitFor(err::QueueOverflow);
    }
}

ErrorQueue::Entry ErrorQueue::Pop()
{
    if (m_entries.empty()) return {err::NoError, std::string(ErrorText(err::NoError))};
    Entry e = std::move(m_entries.front());
    m_entries.pop_front();
    return e;
}

unsigned ErrorQueue::ReadAndClearEsr()
{
    unsigned v = m_nEsr;
    m_nEsr = 0;
    return v;
}

} // namespace simdig
