// One driver session: the VISA instrument session and what the driver keeps for it.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "visa.h"

namespace mtq2718 {

/// @brief A session of the driver, reached from its VISA handle through VI_ATTR_USER_DATA.
///
/// The handle the driver gives out is the VISA instrument session; the user data of that
/// session points here. A pointer read back from VISA is used only after it is found among
/// the sessions this driver opened, so a foreign or stale handle is refused, never followed.
/// Sessions live until the process ends (the driver has no close call), except that a
/// failed opening discards its own.
class Session {
public:
    /// Opens a resource with its own resource-manager session, sets the termination its
    /// interface needs and links the session to its handle. `openStatus` gets viOpen's
    /// status (VI_SUCCESS or a warning). Throws DriverFailure.
    static Session& Open(const char* resourceName, ViStatus& openStatus);
    /// The session of a handle from Open; fails with MTQ2718_ERROR_NOT_SESSION or VISA's
    /// status for a handle it does not know.
    static Session& Find(ViSession vi);

    /// Closes the VISA sessions and forgets this session; `*this` is gone afterwards.
    void Discard();

    ViSession Handle() const { return m_vi; }
    /// Held for the whole of an entry point, so that one query's answer is never read by
    /// another thread's call.
    std::mutex& Mutex() { return m_mutex; }

    /// Sends one program message (the line feed is added here).
    void Send(std::string_view command);
    /// Sends a query and reads its response message, terminator included, into `answer`:
    /// at most `limit` bytes, else VI_ERROR_INV_RESPONSE. A time-out is VI_ERROR_TMO.
    void Ask(std::string_view query, std::size_t limit, std::string& answer);
    /// Passes a parser's verdict on: an answer it refused fails the call with that status
    /// after the device has been cleared, so that nothing of it is taken for the next answer.
    void Accept(ViStatus parsed);

    /// Buffers for answers, kept between calls so that a fetch does not allocate each time.
    std::string& Answer() { return m_strAnswer; }
    std::string& SecondAnswer() { return m_strSecondAnswer; }

    ViUInt32 TimeOut();
    void SetTimeOut(ViUInt32 ms);

private:
    Session(ViSession rm, ViSession vi) : m_rm(rm), m_vi(vi) {}
    void ReadMessage(std::string& into, std::size_t limit);
    void ClearDevice();

    ViSession m_rm;
    ViSession m_vi;
    std::mutex m_mutex;
    std::string m_strAnswer;
    std::string m_strSecondAnswer;
};

} // namespace mtq2718
