/*
 * Tests the panel base classes: case-sensitive, first-match lookup in CPanelList, names and
 * run-time class data, and how CPanel forwards to its form. A fake form writes each call it
 * receives into a shared log, so the tests can see which calls reached it.
 */
#include "panel/panel_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class CFakeForm : public CPanelForm {
public:
    explicit CFakeForm(std::vector<std::string>& log) : m_log(log) {}
    void DestroyWindow() override { m_log.push_back("destroy"); }
    void RefreshSettings() override { m_log.push_back("refresh"); }
    void TakeReading() override { m_log.push_back("reading"); }

private:
    std::vector<std::string>& m_log;
};

// CreateForm points the panel at an embedded fake, so DestroyForm can be observed without a real
// window.
class CFormPanel : public CPanel {
public:
    CFormPanel(std::vector<std::string>& log) : CPanel("Main Panel"), m_form(log) {}
    void CreateForm() override { m_pForm = &m_form; }

private:
    CFakeForm m_form;
};

// The two panels with the same name are told apart by their position in ForEach order. The first
// one added must be the one found.
TEST(PanelList, FindPanelIsCaseSensitiveAndTakesTheFirstMatch)
{
    CPanelList list;
    list.AddTail(std::make_unique<CPanel>("Main Panel"));
    list.AddTail(std::make_unique<CPanel>("Other"));
    list.AddTail(std::make_unique<CPanel>("Main Panel"));
    CPanel* found = list.FindPanel("Main Panel");
    ASSERT_NE(found, nullptr);
    int index = 0, foundAt = -1;
    list.ForEach([&](CPanel& p) {
        if (&p == found) foundAt = index;
        ++index;
    });
    EXPECT_EQ(foundAt, 0);
    EXPECT_EQ(list.FindPanel("main panel"), nullptr);
    EXPECT_EQ(list.FindPanel("Main Panel "), nullptr);
    EXPECT_EQ(list.FindPanel("Main"), nullptr);
    EXPECT_EQ(list.FindPanel(""), nullptr);
}

TEST(Panel, NamesAndRunTimeClasses)
{
    CPanel panel("Main Panel");
    EXPECT_EQ(panel.GetName(), "Main Panel");
    EXPECT_TRUE(panel.IsKindOf(&CPanel::classCPanel));
    EXPECT_TRUE(panel.IsKindOf(&CSFPObject::classCSFPObject));
    EXPECT_STREQ(panel.GetRuntimeClass()->name, "CPanel");
    EXPECT_EQ(panel.GetRuntimeClass()->schema, 0xFFFFu);
    // An object built with a null name reports an empty name.
    CSFPObject plain(nullptr);
    EXPECT_EQ(plain.GetName(), "");
    EXPECT_FALSE(plain.IsKindOf(&CPanel::classCPanel));
}

// A second DestroyForm logs nothing more, because the first one has already cleared the form
// pointer.
TEST(Panel, DefaultOperationsDoNothingAndDestroyFormForgetsTheForm)
{
    std::vector<std::string> log;
    CFormPanel panel(log);
    panel.DestroyForm(); // no form yet: nothing happens
    panel.RefreshSettings();
    panel.OnTimerTick();
    EXPECT_TRUE(log.empty());
    panel.CreateForm();
    ASSERT_NE(panel.GetForm(), nullptr);
    panel.DestroyForm();
    panel.DestroyForm();
    EXPECT_EQ(log, (std::vector<std::string>{"destroy"}));
    EXPECT_EQ(panel.GetForm(), nullptr);
}

} // namespace
