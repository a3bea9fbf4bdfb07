// A device that knows a fixed set of questions and their answers.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "device_link.h"

namespace simvisa {

/// @brief One question a dialogue device understands and the message it answers.
struct Dialogue {
    std::string ask;    // the program message, without its terminator
    std::string answer; // the response message; a '\n' is added unless it ends with one
};

/// @brief A device with fixed question/answer dialogues (another maker's meter, a faulty
/// firmware's reply); questions it does not know get no answer.
class DialogueLink : public DeviceLink {
public:
    explicit DialogueLink(std::vector<Dialogue> dialogues) : m_dialogues(std::move(dialogues)) {}
    ViStatus Write(std::string_view bytes, bool end) override;
    ViStatus Read(Clock::time_point deadline, std::string& message) override;
    void Clear() override;

private:
    void Answer(std::string question);

    const std::vector<Dialogue> m_dialogues;
    std::mutex m_mutex;
    std::condition_variable m_answered;
    std::string m_input;
    std::deque<std::string> m_output;
};

} // namespace simvisa
