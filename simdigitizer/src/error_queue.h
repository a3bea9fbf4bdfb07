// The instrument's error/event queue and the standard event status register it feeds.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace simdig {

// Standard SCPI error numbers the digitizer reports.
namespace err {
constexpr int NoError = 0;
constexpr int Command = -100;
constexpr int InvalidCharacter = -101;
constexpr int Syntax = -102;
constexpr int InvalidSeparator = -103;
constexpr int DataType = -104;
constexpr int ParameterNotAllowed = -108;
constexpr int MissingParameter = -109;
constexpr int MnemonicTooLong = -112;
constexpr int UndefinedHeader = -113;
constexpr int SuffixOutOfRange = -114;
constexpr int InvalidCharInNumber = -121;
constexpr int InvalidSuffix = -131;
constexpr int SuffixNotAllowed = -138;
constexpr int Execution = -200;
constexpr int InitIgnored = -213;
constexpr int DataOutOfRange = -222;
constexpr int IllegalParameterValue = -224;
constexpr int DataStale = -230;
constexpr int DeviceSpecific = -300;
constexpr int SelfTestFailed = -330;
constexpr int QueueOverflow = -350;
constexpr int InputBufferOverrun = -363;
constexpr int QueryInterrupted = -410;
constexpr int QueryDeadlocked = -430;
} // namespace err

// The standard text of an error number, or an empty view for a number not in the table.
std::string_view ErrorText(int code);

/// @brief Bounded FIFO of <number,"text"> entries with the SCPI overflow rule.
///
/// When a new error arrives at a full queue, the newest entry is replaced by -350
/// "Queue overflow" and the new error is lost; further errors are lost until an entry
/// is read. Every error also sets its class bit in the standard event status register.
class ErrorQueue {
public:
    static constexpr std::size_t kDepth = 16;

    struct Entry {
        int code;
        std::string text;
    };

    void Push(int code);                   // text from the standard table
    void Push(int code, std::string text); // device-specific or custom text
    Entry Pop();                           // 0,"No error" when empty
    void Clear() { m_entries.clear(); }
    std::size_t Count() const { return m_entries.size(); }

    // Standard event status register (IEEE 488.2): read-and-clear, and the bits errors set.
    unsigned ReadAndClearEsr();
    unsigned PeekEsr() const { return m_nEsr; }
    void SetEsrBits(unsigned bits) { m_nEsr |= bits; }
    void ClearEsr() { m_nEsr = 0; }

    static constexpr unsigned kEsrOpc = 0x01; // operation complete
    static constexpr unsigned kEsrQye = 0x04; // query error (-4xx)
    static constexpr unsigned kEsrDde = 0x08; // device-dependent error (-3xx, positive)
    static constexpr unsigned kEsrExe = 0x10; // execution error (-2xx)
    static constexpr unsigned kEsrCme = 0x20; // command error (-1xx)

private:
    std::deque<Entry> m_entries;
    unsigned m_nEsr = 0;
};

} // namespace simdig
