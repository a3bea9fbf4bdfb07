// Sessions, their lifetimes and their attributes, through libvisa.so.
#include <cstring>

#include "test_support.h"

namespace simvisa_test {
namespace {

class SessionTest : public testing::Test {
protected:
    SessionTest() : m_config("") {} // the built-in system
    ConfigScope m_config;
    Rm m_rm;
};

TEST_F(SessionTest, EachDefaultRmCallGivesItsOwnSession)
{
    ASSERT_EQ(m_rm.status, VI_SUCCESS);
    Rm second;
    ASSERT_EQ(second.status, VI_SUCCESS);
    EXPECT_NE(second.session, m_rm.session);
    EXPECT_EQ(Lib().OpenDefaultRM(nullptr), VI_ERROR_INV_PARAMETER);
}

TEST_F(SessionTest, ClosingAResourceManagerClosesWhatWasOpenedThroughIt)
{
    Rm other;
    ViSession mine = VI_NULL, theirs = VI_NULL;
    ASSERT_EQ(Lib().Open(m_rm.session, kDigitizer, VI_NO_LOCK, 0, &mine), VI_SUCCESS);
    ASSERT_EQ(Lib().Open(other.session, kDigitizer, VI_NO_LOCK, 0, &theirs), VI_SUCCESS);
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    ASSERT_EQ(Lib().FindRsrc(m_rm.session, "?*", &list, &count, desc), VI_SUCCESS);

    ASSERT_EQ(Lib().Close(m_rm.session), VI_SUCCESS);
    m_rm.session = VI_NULL;
    EXPECT_EQ(WriteText(mine, "*IDN?"), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(Lib().Close(mine), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(Lib().FindNext(list, desc), VI_ERROR_INV_OBJECT);
    // The other manager's session is untouched.
    EXPECT_EQ(WriteText(theirs, "*IDN?"), VI_SUCCESS);
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(ReadOnce(theirs, 100, &status).substr(0, 21), "MARVOLD-TESSIAN,Q2718");
    EXPECT_EQ(Lib().Close(theirs), VI_SUCCESS);
}

TEST_F(SessionTest, CloseTellsNullAndUnknownHandlesApart)
{
    EXPECT_EQ(Lib().Close(VI_NULL), VI_WARN_NULL_OBJECT);
    EXPECT_EQ(Lib().Close(0x7FFF1234), VI_ERROR_INV_OBJECT);
    ViSession s = VI_NULL;
    ASSERT_EQ(Lib().Open(m_rm.session, kDigitizer, VI_NO_LOCK, 0, &s), VI_SUCCESS);
    EXPECT_EQ(Lib().Close(s), VI_SUCCESS);
    EXPECT_EQ(Lib().Close(s), VI_ERROR_INV_OBJECT); // a handle is not valid twice
}

TEST_F(SessionTest, OpenChecksSessionNameAndAccessMode)
{
    ViSession s = 42;
    EXPECT_EQ(Lib().Open(0xBAD, kDigitizer, VI_NO_LOCK, 0, &s), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(s, static_cast<ViSession>(VI_NULL));
    EXPECT_EQ(Lib().Open(m_rm.session, nullptr, VI_NO_LOCK, 0, &s), VI_ERROR_INV_RSRC_NAME);
    EXPECT_EQ(Lib().Open(m_rm.session, "GPIB0::9::INSTR", VI_NO_LOCK, 0, &s), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(Lib().Open(m_rm.session, kDigitizer, VI_EXCLUSIVE_LOCK, 0, &s),
              VI_ERROR_INV_ACC_MODE);
    EXPECT_EQ(Lib().Open(m_rm.session, kDigitizer, VI_NO_LOCK, 0, nullptr), VI_ERROR_INV_PARAMETER);
    // Another spelling of the same resource opens it; the session reports the canonical name.
    Instr instr(m_rm.session, "vxi::24");
    ASSERT_EQ(instr.status, VI_SUCCESS);
    char name[VI_FIND_BUFLEN];
    ASSERT_EQ(Lib().GetAttribute(instr.session, VI_ATTR_RSRC_NAME, name), VI_SUCCESS);
    EXPECT_STREQ(name, kDigitizer);
}

TEST_F(SessionTest, InstrumentAttributesOfTheBuiltInDigitizer)
{
    Instr instr(m_rm.session, kDigitizer);
    ASSERT_EQ(instr.status, VI_SUCCESS);
    const struct {
        ViAttr attr;
        ViUInt16 value;
    } expected[] = {
        {VI_ATTR_INTF_TYPE, VI_INTF_VXI},
        {VI_ATTR_INTF_NUM, 0},
        {VI_ATTR_MANF_ID, 3870},
        {VI_ATTR_MODEL_CODE, 689},
        {VI_ATTR_SLOT, 3},
        {VI_ATTR_VXI_LA, 24},
        {VI_ATTR_TERMCHAR_EN, VI_FALSE},
        {VI_ATTR_SEND_END_EN, VI_TRUE},
    };
    for (const auto& e : expected) {
        ViUInt16 value = 0;
        EXPECT_EQ(GetAttr16(instr.session, e.attr, value), VI_SUCCESS) << std::hex << e.attr;
        EXPECT_EQ(value, e.value) << std::hex << e.attr;
    }
    ViUInt32 timeout = 0;
    EXPECT_EQ(Lib().GetAttribute(instr.session, VI_ATTR_TMO_VALUE, &timeout), VI_SUCCESS);
    EXPECT_EQ(timeout, 2000u);
    char text[VI_FIND_BUFLEN];
    ASSERT_EQ(Lib().GetAttribute(instr.session, VI_ATTR_RSRC_CLASS, text), VI_SUCCESS);
    EXPECT_STREQ(text, "INSTR");
    ASSERT_EQ(Lib().GetAttribute(instr.session, VI_ATTR_MODEL_NAME, text), VI_SUCCESS);
    EXPECT_STREQ(text, "Q2718");
    // GPIB and TCPIP attributes do not belong to a VXI session.
    ViUInt16 value = 0;
    EXPECT_EQ(GetAttr16(instr.session, VI_ATTR_GPIB_PRIMARY_ADDR, value), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(GetAttr16(instr.session, VI_ATTR_TCPIP_PORT, value), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(GetAttr16(instr.session, 0x3FFF0FFF, value), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(Lib().GetAttribute(instr.session, VI_ATTR_SLOT, nullptr), VI_ERROR_USER_BUF);
    EXPECT_EQ(GetAttr16(0xBAD, VI_ATTR_SLOT, value), VI_ERROR_INV_OBJECT);
}

TEST_F(SessionTest, AttributeReadsWriteOnlyTheWidthOfTheirType)
{
    Instr instr(m_rm.session, kDigitizer);
    ViUInt32 wide = 0xAAAAAAAAu; // a 16-bit attribute leaves the upper half alone
    ASSERT_EQ(Lib().GetAttribute(instr.session, VI_ATTR_MANF_ID, &wide), VI_SUCCESS);
    EXPECT_EQ(wide, 0xAAAA0F1Eu);
    unsigned char bytes[4] = {0xAA, 0xAA, 0xAA, 0xAA}; // a ViUInt8 attribute writes one byte
    ASSERT_EQ(Lib().GetAttribute(instr.session, VI_ATTR_TERMCHAR, bytes), VI_SUCCESS);
    EXPECT_EQ(bytes[0], '\n');
    EXPECT_EQ(bytes[1], 0xAA);
}

TEST_F(SessionTest, WritableAttributesKeepTheirValuesAndRefuseBadOnes)
{
    Instr instr(m_rm.session, kDigitizer);
    EXPECT_EQ(Lib().SetAttribute(instr.session, VI_ATTR_TMO_VALUE, 1234), VI_SUCCESS);
    EXPECT_EQ(Lib().SetAttribute(instr.session, VI_ATTR_TERMCHAR, ';'), VI_SUCCESS);
    EXPECT_EQ(Lib().SetAttribute(instr.session, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    ViUInt32 timeout = 0;
    ViUInt8 termChar = 0;
    ViUInt16 enabled = 0;
    Lib().GetAttribute(instr.session, VI_ATTR_TMO_VALUE, &timeout);
    Lib().GetAttribute(instr.session, VI_ATTR_TERMCHAR, &termChar);
    Lib().GetAttribute(instr.session, VI_ATTR_TERMCHAR_EN, &enabled);
    EXPECT_EQ(timeout, 1234u);
    EXPECT_EQ(termChar, ';');
    EXPECT_EQ(enabled, VI_TRUE);

    EXPECT_EQ(Lib().SetAttribute(instr.session, VI_ATTR_TERMCHAR, 0x100), VI_ERROR_NSUP_ATTR_STATE);
    EXPECT_EQ(Lib().SetAttribute(instr.session, VI_ATTR_TERMCHAR_EN, 2), VI_ERROR_NSUP_ATTR_STATE);
    EXPECT_EQ(Lib().SetAttribute(instr.session, VI_ATTR_SLOT, 5), VI_ERROR_ATTR_READONLY);
    EXPECT_EQ(Lib().SetAttribute(instr.session, VI_ATTR_MANF_ID, 1), VI_ERROR_ATTR_READONLY);
    EXPECT_EQ(Lib().SetAttribute(instr.session, VI_ATTR_GPIB_UNADDR_EN, VI_TRUE),
              VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(Lib().SetAttribute(instr.session, 0x3FFF0FFF, 0), VI_ERROR_NSUP_ATTR);
    Lib().GetAttribute(instr.session, VI_ATTR_TERMCHAR, &termChar);
    EXPECT_EQ(termChar, ';'); // a refused value changes nothing
}

TEST_F(SessionTest, UserDataIsKeptPerSessionAtFullPointerWidth)
{
    Instr a(m_rm.session, kDigitizer);
    Instr b(m_rm.session, kDigitizer);
    // A pointer's full width: 64 bits where VI_ATTR_USER_DATA is the 64-bit attribute, 32
    // on a 32-bit platform.
    const ViAttrState pointer =
        sizeof(ViAttrState) == 8 ? ViAttrState(0x123456789ABCDEF0ull) : ViAttrState(0x9ABCDEF0u);
    ASSERT_EQ(Lib().SetAttribute(a.session, VI_ATTR_USER_DATA, pointer), VI_SUCCESS);
    ASSERT_EQ(Lib().SetAttribute(b.session, VI_ATTR_USER_DATA, 7), VI_SUCCESS);
    ViUInt64 value = 0;
    ASSERT_EQ(Lib().GetAttribute(a.session, VI_ATTR_USER_DATA, &value), VI_SUCCESS);
    EXPECT_EQ(value, pointer);
    ViUInt32 low = 0;
    ASSERT_EQ(Lib().GetAttribute(a.session, VI_ATTR_USER_DATA_32, &low), VI_SUCCESS);
    EXPECT_EQ(low, 0x9ABCDEF0u);
    ASSERT_EQ(Lib().GetAttribute(b.session, VI_ATTR_USER_DATA, &value), VI_SUCCESS);
    EXPECT_EQ(value, 7u);
    // The resource manager has user data of its own, too.
    ASSERT_EQ(Lib().SetAttribute(m_rm.session, VI_ATTR_USER_DATA, 99), VI_SUCCESS);
    ASSERT_EQ(Lib().GetAttribute(m_rm.session, VI_ATTR_USER_DATA, &value), VI_SUCCESS);
    EXPECT_EQ(value, 99u);
}

TEST_F(SessionTest, ResourceManagerDescribesTheLibrary)
{
    ViUInt32 version = 0;
    EXPECT_EQ(Lib().GetAttribute(m_rm.session, VI_ATTR_RSRC_SPEC_VERSION, &version), VI_SUCCESS);
    EXPECT_EQ(version, VI_SPEC_VERSION);
    char text[VI_FIND_BUFLEN];
    EXPECT_EQ(Lib().GetAttribute(m_rm.session, VI_ATTR_RSRC_MANF_NAME, text), VI_SUCCESS);
    EXPECT_GT(std::strlen(text), 0u);
    EXPECT_EQ(Lib().SetAttribute(m_rm.session, VI_ATTR_RSRC_SPEC_VERSION, 1),
              VI_ERROR_ATTR_READONLY);
    ViUInt16 value = 0;
    EXPECT_EQ(GetAttr16(m_rm.session, VI_ATTR_SLOT, value), VI_ERROR_NSUP_ATTR);
}

TEST_F(SessionTest, StatusDescriptionsNameTheStatusAndFitTheBuffer)
{
    for (ViStatus status :
         {VI_SUCCESS, VI_SUCCESS_MAX_CNT, VI_SUCCESS_TERM_CHAR, VI_ERROR_TMO, VI_ERROR_RSRC_NFOUND,
          VI_ERROR_INV_OBJECT, VI_ERROR_NPERMISSION, VI_WARN_NSUP_ATTR_STATE}) {
        char desc[VI_FIND_BUFLEN + 16];
        std::memset(desc, 0x5A, sizeof desc);
        EXPECT_EQ(Lib().StatusDesc(m_rm.session, status, desc), VI_SUCCESS);
        EXPECT_LT(std::strlen(desc), static_cast<size_t>(VI_FIND_BUFLEN));
        EXPECT_EQ(desc[VI_FIND_BUFLEN], 0x5A);
    }
    char desc[VI_FIND_BUFLEN];
    ASSERT_EQ(Lib().StatusDesc(VI_NULL, VI_ERROR_TMO, desc), VI_SUCCESS);
    EXPECT_STREQ(desc, "VI_ERROR_TMO: Timeout expired before operation completed.");
    EXPECT_EQ(Lib().StatusDesc(VI_NULL, 0x12345678, desc), VI_WARN_UNKNOWN_STATUS);
    EXPECT_STREQ(desc, "Unknown status code 0x12345678.");
    EXPECT_EQ(Lib().StatusDesc(VI_NULL, VI_ERROR_TMO, nullptr), VI_ERROR_USER_BUF);
}

TEST_F(SessionTest, EventsCanBeSwitchedOffThoughNoneIsEverEnabled)
{
    Instr instr(m_rm.session, kDigitizer);
    EXPECT_EQ(Lib().DisableEvent(instr.session, VI_ALL_ENABLED_EVENTS, VI_ALL_MECH),
              VI_SUCCESS_EVENT_DIS);
    EXPECT_EQ(Lib().DiscardEvents(instr.session, VI_ALL_ENABLED_EVENTS, VI_ALL_MECH),
              VI_SUCCESS_QUEUE_EMPTY);
    EXPECT_EQ(Lib().DisableEvent(instr.session, VI_EVENT_SERVICE_REQ, VI_QUEUE),
              VI_SUCCESS_EVENT_DIS);
    EXPECT_EQ(Lib().DisableEvent(instr.session, 0x3FFF2FFF, VI_QUEUE), VI_ERROR_INV_EVENT);
    EXPECT_EQ(Lib().DisableEvent(instr.session, VI_EVENT_SERVICE_REQ, 8), VI_ERROR_INV_MECH);
    EXPECT_EQ(Lib().DisableEvent(0xBAD, VI_ALL_ENABLED_EVENTS, VI_ALL_MECH), VI_ERROR_INV_OBJECT);
}

} // namespace
} // namespace simvisa_test
