// A dialogue device reads program messages the way a 488.2 instrument does: a message ends
// with END on its last byte or with a line feed. Trailing white space (a "\r\n" terminator)
// is not part of the question. The first dialogue whose question equals the message, letter
// for letter, gives the answer.
#include "dialogue_link.h"

namespace simvisa {
namespace {

constexpr size_t kMaxInput = 1 << 20; // a message longer than this is dropped, not stored

} // namespace

ViStatus DialogueLink::Write(std::string_view bytes, bool end)
{
    std::lock_guard lock(m_mutex);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\n') {
            Answer(std::move(m_input));
            m_input.clear();
            continue;
        }
        if (m_input.size() < kMaxInput) m_input += c;
    }
    if (end && !m_input.empty()) {
        Answer(std::move(m_input));
        m_input.clear();
    }
    return VI_SUCCESS;
}

void DialogueLink::Answer(std::string question)
{
    while (!question.empty() &&
           (question.back() == '\r' || question.back() == ' ' || question.back() == '\t'))
        question.pop_back();
    for (const Dialogue& dialogue : m_dialogues) {
        if (dialogue.ask != question) continue;
        std::string reply = dialogue.answer;
        if (reply.empty() || reply.back() != '\n') reply += '\n';
        m_output.push_back(std::move(reply));
        m_answered.notify_all();
        return;
    }
}

ViStatus DialogueLink::Read(Clock::time_point deadline, std::string& message)
{
    std::unique_lock lock(m_mutex);
    if (!m_answered.wait_until(lock, deadline, [this] { return !m_output.empty(); }))
        return VI_ERROR_TMO;
    message = std::move(m_output.front());
    m_output.pop_front();
    return VI_SUCCESS;
}

void DialogueLink::Clear()
{
    std::lock_guard lock(m_mutex);
    m_input.clear();
    m_output.clear();
}

} // namespace simvisa
