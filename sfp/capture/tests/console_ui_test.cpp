/*
 * Checks CConsoleUi against string streams standing in for standard error and standard input. The
 * third constructor flag decides whether ChooseInstrument asks on the input stream, and the fourth
 * decides whether progress lines are drawn. Messages, notes and diagnostics are each written as
 * one prefixed line. Messages() counts only MessageBox calls, and ChoiceRefused() reports a choice
 * that had no terminal to ask on.
 */
#include "console_ui.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Two candidates, so the choice is really made; an answer of "2" comes back as index 1 because the
// result is zero-based.
const std::vector<std::string> kNames = {"GPIB-VXI0::24::INSTR", "VXI0::24::INSTR"};

TEST(ConsoleUi, MessagesAreLinesOnStandardError)
{
    std::ostringstream err;
    std::istringstream in;
    CConsoleUi ui(err, in, false, false);
    ui.MessageBox("Time Out !");
    EXPECT_EQ(err.str(), "mtq2718-capture: Time Out !\n");
    EXPECT_EQ(ui.Messages(), 1);

    // An instrument's text is data: a Latin-1 degree sign (one byte) is written as UTF-8,
    // UTF-8 as it is; the subject names the option; notes and diagnostic lines are no
    // messages.
    err.str("");
    // A subject is put between the prefix and the message, followed by ": ".
    ui.SetSubject("--range1 \"8 V\"");
    ui.MessageBox("Instrument reports error: -300,\"Hot: 70 \xB0"
                  "C\"");
    // An empty subject drops that part again, so the following lines carry only the prefix.
    ui.SetSubject("");
    ui.Diagnostic("none of the 1 resources found qualified as an MT Q2718: GPIB0::\xC2\xB5::INSTR");
    ui.Note("the instrument coerced --period \"3 us\" to 5 us");
    EXPECT_EQ(err.str(),
              "mtq2718-capture: --range1 \"8 V\": Instrument reports error: -300,\"Hot: 70 \xC2\xB0"
              "C\"\n"
              "mtq2718-capture: none of the 1 resources found qualified as an MT Q2718: "
              "GPIB0::\xC2\xB5::INSTR\n"
              "mtq2718-capture: note: the instrument coerced --period \"3 us\" to 5 us\n");
    EXPECT_EQ(ui.Messages(), 2);
}

TEST(ConsoleUi, OnATerminalTheChoiceIsANumberedList)
{
    std::ostringstream err;
    std::istringstream in("\n");
    CConsoleUi cancel(err, in, true, false);
    EXPECT_EQ(cancel.ChooseInstrument(kNames), -1) << "an empty line cancels";
    EXPECT_EQ(err.str(), "Select Instrument:\n"
                         "  1) GPIB-VXI0::24::INSTR\n"
                         "  2) VXI0::24::INSTR\n"
                         "Choose 1 to 2 (an empty line cancels): ");

    // "3" is out of range and "x" is no number, so both are asked again; " 2 " is accepted despite
    // its spaces and gives index 1.
    std::istringstream again("3\nx\n 2 \n");
    CConsoleUi ui(err, again, true, false);
    EXPECT_EQ(ui.ChooseInstrument(kNames), 1)
        << "asked again until the answer is one of the numbers";
    // Choosing by terminal is no refusal, even after wrong answers.
    EXPECT_FALSE(ui.ChoiceRefused());

    std::istringstream closed("");
    CConsoleUi eof(err, closed, true, false);
    EXPECT_EQ(eof.ChooseInstrument(kNames), -1) << "end of input cancels";
}

TEST(ConsoleUi, WithoutATerminalTheCandidatesAreListedAndNoneIsChosen)
{
    std::ostringstream err;
    std::istringstream in("1\n");
    CConsoleUi ui(err, in, false, false);
    // Without a terminal the "1" on the input is never read; the result is -1 and the refusal is
    // recorded.
    EXPECT_EQ(ui.ChooseInstrument(kNames), -1);
    EXPECT_TRUE(ui.ChoiceRefused());
    EXPECT_EQ(
        err.str(),
        "mtq2718-capture: more than one instrument to choose from, and no terminal to ask on; "
        "name one with -a:\n"
        "  GPIB-VXI0::24::INSTR\n"
        "  VXI0::24::INSTR\n");
}

TEST(ConsoleUi, AProgressLineOnlyOnATerminalAndMessagesStartOnALineOfTheirOwn)
{
    std::ostringstream pipe;
    std::istringstream in;
    CConsoleUi quiet(pipe, in, false, false);
    // With the fourth flag false neither call writes anything.
    quiet.Progress(1, 3);
    quiet.EndProgress();
    EXPECT_EQ(pipe.str(), "");

    std::ostringstream tty;
    CConsoleUi ui(tty, in, false, true);
    ui.Progress(1, 3);
    ui.Progress(2, 3);
    ui.MessageBox("Time Out !");
    ui.EndProgress();
    // Each progress line starts with a carriage return and no newline, so it overwrites the last
    // one; the message first ends that line with "\n", and EndProgress then adds nothing.
    EXPECT_EQ(tty.str(), "\rmtq2718-capture: reading 1 of 3\rmtq2718-capture: reading 2 of 3\n"
                         "mtq2718-capture: Time Out !\n");
}

} // namespace
