// After the first reading with its channels, a reading allocates no memory: the sample
// buffers, the copy kept for Save Reading and the display's arrays are all reused. Every
// allocation of this test program goes through the counter below.
#include "app/app_state.h"
#include "instrument/non_live_instrument.h"
#include "panel/pan1_form_logic.h"
#include "panel/pan1_obj.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> g_nAllocations{0};
} // namespace

void* operator new(std::size_t size)
{
    ++g_nAllocations;
    if (void* p = std::malloc(size != 0 ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

class CEmulatedApp : public CSfpAppState {
public:
    CEmulatedApp() { AdoptInstrument(std::make_unique<CNonLiveInstrument>()); }
};

TEST(ReadingAllocation, AReadingAfterTheFirstAllocatesNothing)
{
    CEmulatedApp app;
    CPan1Obj owner(app);
    CPan1FormLogic form(app, owner);
    CNoReadingDisplay display;
    ASSERT_TRUE(form.ReadSettings());
    form.m_bCh1 = form.m_bCh2 = 1;
    ASSERT_TRUE(form.TakeReading(display));
    const long before = g_nAllocations;
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(form.TakeReading(display));
    EXPECT_EQ(g_nAllocations - before, 0);
    EXPECT_TRUE(form.HasReading());
}

} // namespace
