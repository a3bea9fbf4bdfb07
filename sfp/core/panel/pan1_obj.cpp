#include "panel/pan1_obj.h"

#include "base/string_table.h"
#include "base/ui_services.h"
#include "panel/panel_host.h"

#include <new>

const SfpRuntimeClass CPan1Obj::classCPan1Obj = {"CPan1Obj", kNoSchema, &CPanel::classCPanel};

CPan1Obj::CPan1Obj(CPanelHost& host) : CPanel(LoadSfpString(IDS_MAIN_PANEL)), m_host(host) {}
CPan1Obj::~CPan1Obj() = default; // frees the buffers; the form window is not touched

const SfpRuntimeClass* CPan1Obj::GetRuntimeClass() const { return &classCPan1Obj; }

void CPan1Obj::RefreshSettings()
{
    if (m_pForm != nullptr) m_pForm->RefreshSettings();
}

void CPan1Obj::CreateForm()
{
    m_pForm = Ui().CreatePan1Form(*this);
    m_host.SetCurrentPanel(this);
}

void CPan1Obj::OnTimerTick()
{
    if (m_pForm != nullptr && m_host.IsAutoUpdate()) m_pForm->TakeReading();
}

std::int16_t* CPan1Obj::GetSampleBuffer(int channel) const
{
    if (channel < 1 || channel > kSampleBufferCount) return nullptr;
    return m_pSampleBuf[channel - 1].get();
}

std::int16_t* CPan1Obj::EnsureSampleBuffer(int channel)
{
    if (channel < 1 || channel > kSampleBufferCount) return nullptr;
    auto& buf = m_pSampleBuf[channel - 1];
    if (!buf) buf.reset(new (std::nothrow) std::int16_t[kSampleBufferSize]());
    return buf.get();
}
