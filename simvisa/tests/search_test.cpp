// Resource search expressions, find lists and resource-name parsing, through libvisa.so.
#include <cstring>
#include <iterator>
#include <random>
#include <string>

#include "test_support.h"

namespace simvisa_test {
namespace {

const char* const kBus = R"(
resources:
  - name: GPIB0::9::INSTR
  - name: GPIB1::22::INSTR
  - name: VXI0::24::INSTR
  - name: GPIB-VXI0::48::INSTR
  - name: ASRL1::INSTR
  - name: TCPIP0::127.0.0.1::5025::SOCKET
    digitizer: {}
)";

class SearchTest : public testing::Test {
protected:
    SearchTest() : m_config(WriteYaml("bus", kBus)) {}
    ConfigScope m_config;
    Rm m_rm;
};

TEST_F(SearchTest, PatternsSelectTheMatchingNamesInConfigurationOrder)
{
    ASSERT_EQ(m_rm.status, VI_SUCCESS);
    using Names = std::vector<std::string>;
    const struct {
        const char* expr;
        Names expected;
    } cases[] = {
        {"?*INSTR",
         {"GPIB0::9::INSTR", "GPIB1::22::INSTR", "VXI0::24::INSTR", "GPIB-VXI0::48::INSTR",
          "ASRL1::INSTR"}},
        {"?*",
         {"GPIB0::9::INSTR", "GPIB1::22::INSTR", "VXI0::24::INSTR", "GPIB-VXI0::48::INSTR",
          "ASRL1::INSTR", "TCPIP0::127.0.0.1::5025::SOCKET"}},
        {"?*::SOCKET", {"TCPIP0::127.0.0.1::5025::SOCKET"}},
        {"GPIB?*INSTR", {"GPIB0::9::INSTR", "GPIB1::22::INSTR", "GPIB-VXI0::48::INSTR"}},
        {"GPIB[0-9]::?*", {"GPIB0::9::INSTR", "GPIB1::22::INSTR"}},
        {"GPIB[^1]::?*", {"GPIB0::9::INSTR"}},
        {"VXI?*|ASRL?*", {"VXI0::24::INSTR", "ASRL1::INSTR"}},
        {"(GPIB|VXI)0::?*", {"GPIB0::9::INSTR", "VXI0::24::INSTR"}},
        {"gpib0::9::instr", {"GPIB0::9::INSTR"}},   // letters without regard to case
        {"GPIB1::2+::INSTR", {"GPIB1::22::INSTR"}}, // + repeats the character before
        {"TCPIP0::127.0.0.1::5025::SOCKET", {"TCPIP0::127.0.0.1::5025::SOCKET"}}, // '.' literal
        {"?*\\?", {}}, // an escaped ? is a question mark
    };
    for (const auto& c : cases) {
        ViStatus status = VI_SUCCESS;
        const Names found = FindAll(m_rm.session, c.expr, &status);
        EXPECT_EQ(found, c.expected) << c.expr;
        EXPECT_EQ(status, c.expected.empty() ? VI_ERROR_RSRC_NFOUND : VI_SUCCESS) << c.expr;
    }
}

TEST_F(SearchTest, InvalidExpressionsAreRefused)
{
    for (const char* expr : {"", "*INSTR", "?**", "[abc", "GPIB]", "(VXI", "VXI)", "?*\\",
                             "?*INSTR{VI_ATTR_SLOT==3}", "|?*INSTR"}) {
        ViFindList list = 12345;
        ViUInt32 count = 99;
        char desc[VI_FIND_BUFLEN] = "x";
        EXPECT_EQ(Lib().FindRsrc(m_rm.session, expr, &list, &count, desc), VI_ERROR_INV_EXPR)
            << expr;
        EXPECT_EQ(count, 0u) << expr;
        EXPECT_EQ(list, static_cast<ViFindList>(VI_NULL)) << expr;
    }
    EXPECT_EQ(Lib().FindRsrc(m_rm.session, nullptr, nullptr, nullptr, nullptr), VI_ERROR_INV_EXPR);
}

TEST_F(SearchTest, FindListHandsOutEachNameOnceThenReportsNotFound)
{
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    ASSERT_EQ(Lib().FindRsrc(m_rm.session, "VXI?*|GPIB-VXI?*", &list, &count, desc), VI_SUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(desc, "VXI0::24::INSTR");
    ASSERT_EQ(Lib().FindNext(list, desc), VI_SUCCESS);
    EXPECT_STREQ(desc, "GPIB-VXI0::48::INSTR");
    EXPECT_EQ(Lib().FindNext(list, desc), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(Lib().Close(list), VI_SUCCESS);
    EXPECT_EQ(Lib().FindNext(list, desc), VI_ERROR_INV_OBJECT);
}

TEST_F(SearchTest, NoMatchLeavesNoFindList)
{
    ViFindList list = 777;
    ViUInt32 count = 5;
    char desc[VI_FIND_BUFLEN] = "stale";
    EXPECT_EQ(Lib().FindRsrc(m_rm.session, "USB?*", &list, &count, desc), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(list, static_cast<ViFindList>(VI_NULL));
    EXPECT_STREQ(desc, "");
}

TEST_F(SearchTest, SearchNeedsAResourceManagerSession)
{
    Instr instr(m_rm.session, "VXI0::24::INSTR");
    ASSERT_EQ(instr.status, VI_SUCCESS);
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    EXPECT_EQ(Lib().FindRsrc(instr.session, "?*", &list, &count, desc), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(Lib().FindRsrc(0xDEAD, "?*", &list, &count, desc), VI_ERROR_INV_OBJECT);
    // A find list is not a session to search with, nor to open from.
    ASSERT_EQ(Lib().FindRsrc(m_rm.session, "?*", &list, &count, desc), VI_SUCCESS);
    ViSession s = VI_NULL;
    EXPECT_EQ(Lib().Open(list, "VXI0::24::INSTR", VI_NO_LOCK, 0, &s), VI_ERROR_INV_OBJECT);
}

TEST(SearchBuffer, LongNamesNeverRunPastTheDescriptionBuffer)
{
    // A host name of 200 characters makes the longest name a resource can have here.
    const std::string host(200, 'h');
    const std::string name = "TCPIP0::" + host + "::inst0::INSTR";
    ConfigScope config(WriteYaml("long", "resources:\n  - name: " + name + "\n"));
    Rm rm;
    ASSERT_EQ(rm.status, VI_SUCCESS);
    char buffer[VI_FIND_BUFLEN + 64];
    std::memset(buffer, 0x5A, sizeof buffer);
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    ASSERT_EQ(Lib().FindRsrc(rm.session, "?*", &list, &count, buffer), VI_SUCCESS);
    EXPECT_EQ(std::string(buffer), name);
    for (size_t i = VI_FIND_BUFLEN; i < sizeof buffer; ++i)
        ASSERT_EQ(buffer[i], 0x5A) << i;
    Lib().Close(list);
    // Nested repetitions that a backtracking matcher would take ages over finish at once.
    ViStatus status = VI_SUCCESS;
    EXPECT_TRUE(FindAll(rm.session, "((?*)*(h+)*)*(?*)*Z", &status).empty());
    EXPECT_EQ(status, VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(FindAll(rm.session, "((?*)*(h+)*)*(?*)*R").size(), 1u);
}

TEST(ParseRsrc, NamesAreTakenApartAndSpelledCanonically)
{
    ConfigScope config("");
    Rm rm;
    ASSERT_EQ(rm.status, VI_SUCCESS);
    const struct {
        const char* name;
        ViUInt16 type, num;
        const char* cls;
        const char* canonical;
    } cases[] = {
        {"GPIB0::9::INSTR", VI_INTF_GPIB, 0, "INSTR", "GPIB0::9::INSTR"},
        {"gpib::9", VI_INTF_GPIB, 0, "INSTR", "GPIB0::9::INSTR"},
        {"GPIB2::9::3::INSTR", VI_INTF_GPIB, 2, "INSTR", "GPIB2::9::3::INSTR"},
        {"GPIB0::INTFC", VI_INTF_GPIB, 0, "INTFC", "GPIB0::INTFC"},
        {"vxi0::24::instr", VI_INTF_VXI, 0, "INSTR", "VXI0::24::INSTR"},
        {"VXI::24", VI_INTF_VXI, 0, "INSTR", "VXI0::24::INSTR"},
        {"VXI0::BACKPLANE", VI_INTF_VXI, 0, "BACKPLANE", "VXI0::BACKPLANE"},
        {"GPIB-VXI3::24::INSTR", VI_INTF_GPIB_VXI, 3, "INSTR", "GPIB-VXI3::24::INSTR"},
        {"ASRL1::INSTR", VI_INTF_ASRL, 1, "INSTR", "ASRL1::INSTR"},
        {"TCPIP::10.0.0.7::5025::SOCKET", VI_INTF_TCPIP, 0, "SOCKET",
         "TCPIP0::10.0.0.7::5025::SOCKET"},
        {"TCPIP0::scope.lab", VI_INTF_TCPIP, 0, "INSTR", "TCPIP0::scope.lab::inst0::INSTR"},
        {"USB0::0x0f1e::689::SN7::INSTR", VI_INTF_USB, 0, "INSTR",
         "USB0::0x0F1E::0x02B1::SN7::INSTR"},
        {"TCPIP::[fe80::1]", VI_INTF_TCPIP, 0, "INSTR", "TCPIP0::[fe80::1]::inst0::INSTR"},
        {"TCPIP1::[::1]::5025::SOCKET", VI_INTF_TCPIP, 1, "SOCKET", "TCPIP1::[::1]::5025::SOCKET"},
        // LAN devices: VXI-11 names passed on, HiSLIP with its default port left out, the
        // VXI-11 core port given after the host
        {"TCPIP0::gw::gpib0,5", VI_INTF_TCPIP, 0, "INSTR", "TCPIP0::gw::gpib0,5::INSTR"},
        {"tcpip::10.0.0.7::HISLIP0", VI_INTF_TCPIP, 0, "INSTR", "TCPIP0::10.0.0.7::hislip0::INSTR"},
        // the standard device names in lower case, as a device knows them; others as written
        {"TCPIP::h::INST0", VI_INTF_TCPIP, 0, "INSTR", "TCPIP0::h::inst0::INSTR"},
        {"TCPIP::h::GPIB0,5", VI_INTF_TCPIP, 0, "INSTR", "TCPIP0::h::gpib0,5::INSTR"},
        {"TCPIP::h::COM1", VI_INTF_TCPIP, 0, "INSTR", "TCPIP0::h::COM1::INSTR"},
        {"TCPIP::h::hislip0,4880::INSTR", VI_INTF_TCPIP, 0, "INSTR", "TCPIP0::h::hislip0::INSTR"},
        {"TCPIP2::h::hislip1,4881", VI_INTF_TCPIP, 2, "INSTR", "TCPIP2::h::hislip1,4881::INSTR"},
        {"TCPIP::127.0.0.1,40651::INSTR", VI_INTF_TCPIP, 0, "INSTR",
         "TCPIP0::127.0.0.1,40651::inst0::INSTR"},
        {"TCPIP::[::1],1024::gpib0,5::instr", VI_INTF_TCPIP, 0, "INSTR",
         "TCPIP0::[::1],1024::gpib0,5::INSTR"},
    };
    for (const auto& c : cases) {
        ViUInt16 type = 0, num = 99;
        char cls[VI_FIND_BUFLEN], expanded[VI_FIND_BUFLEN], alias[VI_FIND_BUFLEN];
        ASSERT_EQ(Lib().ParseRsrcEx(rm.session, c.name, &type, &num, cls, expanded, alias),
                  VI_SUCCESS)
            << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(num, c.num) << c.name;
        EXPECT_STREQ(cls, c.cls) << c.name;
        EXPECT_STREQ(expanded, c.canonical) << c.name;
        EXPECT_STREQ(alias, "") << c.name;
        type = 0;
        EXPECT_EQ(Lib().ParseRsrc(rm.session, c.name, &type, &num), VI_SUCCESS) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
    }
}

TEST(ParseRsrc, InvalidNamesAreRefused)
{
    ConfigScope config("");
    Rm rm;
    ViUInt16 type = 0, num = 0;
    for (const char* name :
         {"", "::INSTR", "FOO0::1::INSTR", "GPIB0::31::INSTR", "GPIB0::9::INSTR::", "GPIB0:9",
          "GPIBX::9", "VXI0::256::INSTR", "VXI0::-1::INSTR", "TCPIP0::host::70000::SOCKET",
          "TCPIP0::bad host::INSTR", "ASRL1::2::INSTR", "GPIB0::9::SOCKET", "VXI0:: 24::INSTR",
          // A ':' in a host name, a sign in a hexadecimal USB id, and
          // brackets that do not hold an IPv6 address.
          "TCPIP::host:o0:", "TCPIP0::host:5025::INSTR", "USB::0x-1::0x-FF::SN::INSTR",
          "USB0::0x+1::2::SN::INSTR", "USB0::0x1g::2::SN::INSTR", "TCPIP0::[fe80::1::INSTR",
          "TCPIP0::[host]::INSTR", "TCPIP0::[]::INSTR", "TCPIP0::a[::1]::INSTR",
          // LAN device names and ports
          "TCPIP::h::hislip::INSTR", "TCPIP::h::hislipx::INSTR", "TCPIP::h::hislip0,0::INSTR",
          "TCPIP::h::hislip0,::INSTR", "TCPIP::h,4880::hislip0::INSTR", "TCPIP::h,::INSTR",
          "TCPIP::h,0::INSTR", "TCPIP::h,70000::INSTR", "TCPIP::h::gpib0,,5::INSTR",
          "TCPIP::h::,5::INSTR", "TCPIP::h::gpib0,::INSTR"}) {
        EXPECT_EQ(Lib().ParseRsrc(rm.session, name, &type, &num), VI_ERROR_INV_RSRC_NAME) << name;
        ViSession s = VI_NULL;
        EXPECT_EQ(Lib().Open(rm.session, name, VI_NO_LOCK, 0, &s), VI_ERROR_INV_RSRC_NAME) << name;
    }
    EXPECT_EQ(Lib().ParseRsrc(rm.session, nullptr, &type, &num), VI_ERROR_INV_RSRC_NAME);
    EXPECT_EQ(Lib().ParseRsrc(0xBAD, "GPIB0::9::INSTR", &type, &num), VI_ERROR_INV_OBJECT);
}

// Whatever name is accepted, its canonical spelling is accepted too and spells itself, so
// every name viFindRsrc lists can be handed to viOpen. Names are put together at random
// (seeded) from the pieces of the grammar and the characters that have broken it before.
TEST(ParseRsrc, EveryAcceptedNameHasACanonicalFormThatSpellsItself)
{
    ConfigScope config("");
    Rm rm;
    ASSERT_EQ(rm.status, VI_SUCCESS);
    const char* const pieces[] = {
        "GPIB",  "GPIB-VXI",  "VXI",     "ASRL",    "TCPIP", "USB",   "gpib",  "tcpip", "0",
        "1",     "9",         "24",      "255",     "256",   "65535", "::",    "::",    "::",
        ":",     "[",         "]",       "fe80",    "::1",   "0x",    "0X",    "-",     "+",
        "FF",    "0f1e",      "host",    "a.b",     "_",     ".",     "INSTR", "instr", "SOCKET",
        "INTFC", "BACKPLANE", "MEMACC",  "SERVANT", "RAW",   "inst0", "5025",  " ",     "x",
        ",",     "hislip",    "HiSLIP0", "4880"};
    std::mt19937 random(20261209);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(1, 9);
    int accepted = 0;
    for (int i = 0; i < 40000; ++i) {
        std::string name;
        const int n = length(random);
        for (int k = 0; k < n; ++k)
            name += pieces[pick(random)];
        ViUInt16 type = 0, num = 0;
        char cls[VI_FIND_BUFLEN], expanded[VI_FIND_BUFLEN], alias[VI_FIND_BUFLEN];
        if (Lib().ParseRsrcEx(rm.session, name.c_str(), &type, &num, cls, expanded, alias) !=
            VI_SUCCESS)
            continue;
        ++accepted;
        char again[VI_FIND_BUFLEN];
        ASSERT_EQ(Lib().ParseRsrcEx(rm.session, expanded, &type, &num, cls, again, alias),
                  VI_SUCCESS)
            << name << " -> " << expanded;
        ASSERT_STREQ(again, expanded) << name;
    }
    EXPECT_GT(accepted, 100); // the pieces do make names, or the property says nothing
}

} // namespace
} // namespace simvisa_test
